#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;

namespace zentrana::console {

struct ConsoleContext;

// "Cisco AXL:Auto Phone Management": the service's access to CUCM's AXL interface, and the way
// into the AXL phone manager.
class AxlArea : public QGroupBox {
    Q_OBJECT
  public:
    AxlArea(ConsoleContext& context, QWidget* parent);

    // Shows the console-wide AXL values.
    void FillFromSettings();

  signals:
    // The AXL phone manager saved a selection: the phone list has changed.
    void phonesChanged();

  private:
    void BuildControls();
    void ApplyClicked();
    void ManagePhonesClicked();
    void MultipleCmClicked();
    void EnableManagePhones();

    ConsoleContext& context_;
    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* managePhonesButton_ = nullptr;
    QPushButton* multipleCmButton_ = nullptr;
};

}  // namespace zentrana::console
