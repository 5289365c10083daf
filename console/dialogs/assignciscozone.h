#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace zentrana::console {

struct ConsoleContext;

// "Assign Phones To Zone": chooses which phones belong to one paging group. OK sends the full
// member list (also when nothing was moved) and returns QDialog::Accepted; Cancel sends nothing
// and returns Rejected. The group grid shows no members, so the caller need not refresh it.
class TfrmAssignCiscoZone : public QDialog {
    Q_OBJECT
  public:
    TfrmAssignCiscoZone(ConsoleContext& context, std::string zonenameassign,
                        QWidget* parent = nullptr);

    // Fetches the group's phones and the other phones from the service.
    void GetDeviceLists();
    // Fetches both lists, then fills the two list boxes.
    void LoadDeviceGrids();

    bool datachanged() const { return datachanged_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void MoveSelected(QListWidget* from, QListWidget* to);
    void UpdateButtonsAndSelection();
    void SaveClicked();

    ConsoleContext& context_;
    std::string zonenameassign_;
    bool datachanged_ = false;
    std::vector<std::string> assigneddevices_;
    std::vector<std::string> availdevices_;

    QListWidget* availableList_ = nullptr;
    QListWidget* assignedList_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
};

}  // namespace zentrana::console
