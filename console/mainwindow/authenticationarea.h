#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zentrana::console {

struct ConsoleContext;

// "Phone Authentication Mode": whether the service answers the phones' authentication URL
// itself, and on which port.
class AuthenticationArea : public QGroupBox {
    Q_OBJECT
  public:
    AuthenticationArea(ConsoleContext& context, QWidget* parent);

    // Shows the console-wide mode and port.
    void FillFromSettings();

  private:
    void BuildControls();
    void ApplyClicked();

    ConsoleContext& context_;
    QRadioButton* ownServerRadio_ = nullptr;
    QRadioButton* separateServerRadio_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

}  // namespace zentrana::console
