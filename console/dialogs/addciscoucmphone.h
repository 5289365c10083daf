#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace zentrana::console {

struct ConsoleContext;

// "Add Cisco UCM Phone": adds a phone (no old name given) or edits the stored phone of that
// name. exec() returns QDialog::Accepted when the service took the change, or did not answer in
// time (which counts as done): the caller then rebuilds its phone grid. It returns Rejected on
// Cancel, and when the phone to edit is no longer stored (the user is told so first).
class TfrmAddCiscoPhone : public QDialog {
    Q_OBJECT
  public:
    TfrmAddCiscoPhone(ConsoleContext& context, std::optional<std::string> oldname,
                      QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void HideCredentialsWhenNotUsed();
    // False when the phone is not stored any more or the service refused the request.
    bool LoadPhone();
    void ShowVolume(int volume);
    void SaveClicked();

    ConsoleContext& context_;
    bool shown_ = false;
    bool openadd_;
    std::string oldname_;

    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* extensionEdit_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QRadioButton* zoneVolumeRadio_ = nullptr;
    QRadioButton* phoneVolumeRadio_ = nullptr;
    QLineEdit* volumeEdit_ = nullptr;
    QLabel* userLabel_ = nullptr;
    QLineEdit* userEdit_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
};

}  // namespace zentrana::console
