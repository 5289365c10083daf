#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zentrana::console {

struct ConsoleContext;

// One paging group offered by the local SIP extension dialog.
struct TZoneRecord {
    std::string zoneid;
    std::string zonename;
    bool enabled = false;
};

// "Add Local SIP Extension": adds a local SIP extension (no old extension given) or edits the
// stored one. exec() returns QDialog::Accepted when the command was sent and not refused, and
// Rejected on Cancel or when the extension to edit is no longer stored. The caller need not
// refresh anything: the service's notification rebuilds the extension grid.
class TfrmAddLocalSIPExtension : public QDialog {
    Q_OBJECT
  public:
    TfrmAddLocalSIPExtension(ConsoleContext& context, std::optional<std::string> oldextension,
                             QWidget* parent = nullptr);

    // Fetches the paging groups into the "Map To Group:" list, an empty entry first.
    void LoadZoneList();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void LoadNextLocalPort();
    // False when the extension is not stored any more or the service refused the request.
    bool LoadExtension();
    void SaveClicked();

    ConsoleContext& context_;
    bool shown_ = false;
    bool openadd_;
    std::string oldextension_;
    std::vector<TZoneRecord> zonelist_;

    QLineEdit* extensionEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLineEdit* localPortEdit_ = nullptr;
    QComboBox* zoneCombo_ = nullptr;
    QRadioButton* defaultServerRadio_ = nullptr;
    QRadioButton* otherServerRadio_ = nullptr;
    QLineEdit* serverEdit_ = nullptr;
    QLineEdit* serverPortEdit_ = nullptr;
    // Never shown: their loaded values travel back unchanged with an edit.
    QCheckBox* playSoundCheck_ = nullptr;
    QLineEdit* soundFileEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
};

}  // namespace zentrana::console
