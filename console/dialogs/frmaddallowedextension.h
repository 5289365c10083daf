#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;

namespace zentrana::console {

struct ConsoleContext;

// "Add Allowed Extension" / "Edit Allowed Extension": adds an extension allowed to page, or
// changes the given one. exec() returns QDialog::Accepted when the command was sent and not
// refused, Rejected on Cancel. The caller need not refresh anything: the service's
// notification rebuilds the allowed-extension grid.
class TAddAllowedExtension : public QDialog {
    Q_OBJECT
  public:
    TAddAllowedExtension(ConsoleContext& context, std::optional<std::string> oldextension,
                         QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void SaveClicked();

    ConsoleContext& context_;
    bool shown_ = false;
    bool openadd_;
    std::string oldextension_;
    QLineEdit* extensionEdit_ = nullptr;
};

}  // namespace zentrana::console
