#pragma once

#include <QGroupBox>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace zentrana::console {

struct ConsoleContext;

// "Test Group": plays a WAV file of this machine to the selected group, and stops it.
class TestPageArea : public QGroupBox {
    Q_OBJECT
  public:
    // selectedGroup names the group selected in the group grid ("" when there is none).
    TestPageArea(ConsoleContext& context, std::function<std::string()> selectedGroup,
                 QWidget* parent);

    // The file edit and the buttons act only while there are groups.
    void EnableForGroups(bool groupsExist);

  private:
    void BuildControls();
    void BrowseClicked();
    void PlayClicked();
    void StopClicked();
    QString SoundsFolder() const;

    ConsoleContext& context_;
    std::function<std::string()> selectedGroup_;
    QLineEdit* fileEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
};

}  // namespace zentrana::console
