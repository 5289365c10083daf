#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;

namespace zentrana::console {

struct ConsoleContext;

// "Add Cisco CM": adds a call manager (no address given) or edits the stored one with that IP
// address. exec() returns QDialog::Accepted when the service took the change, or did not
// answer in time: the caller (the call-manager list) then reloads its grid. It returns Rejected
// on Cancel, and when the call manager to edit is no longer stored (the user is told so).
class TfrmAddCiscoCM : public QDialog {
    Q_OBJECT
  public:
    TfrmAddCiscoCM(ConsoleContext& context, std::optional<std::string> ipaddress,
                   QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    // False when the call manager is not stored any more or the service refused the request.
    bool LoadCallManager();
    void SaveClicked();

    ConsoleContext& context_;
    bool shown_ = false;
    bool openadd_;
    std::string ipaddress_;
    int ciscocmid_ = 0;

    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
};

}  // namespace zentrana::console
