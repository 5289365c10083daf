#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;

namespace zentrana::console {

struct ConsoleContext;

// "Add Cisco UCM Group": adds a paging group (no old name given) or edits the stored group of
// that name. exec() returns QDialog::Accepted when the service took the change, or did not
// answer in time (which counts as done): the caller then rebuilds its group grid. It returns
// Rejected on Cancel, and when the group to edit is no longer stored (the user is told so).
class TfrmAddCiscoZone : public QDialog {
    Q_OBJECT
  public:
    TfrmAddCiscoZone(ConsoleContext& context, std::optional<std::string> oldzonename,
                     QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    // False when the group is not stored any more or the service refused the request.
    bool LoadZone();
    void SaveClicked();

    ConsoleContext& context_;
    bool shown_ = false;
    bool openadd_;
    std::string oldzonename_;

    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* interfaceEdit_ = nullptr;
    QComboBox* ttlCombo_ = nullptr;
    QLineEdit* volumeEdit_ = nullptr;
};

}  // namespace zentrana::console
