#pragma once

#include <QGroupBox>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zentrana::console {

struct ConsoleContext;

// "SIP Settings": the SIP server the local extensions register with, and whether every caller
// may page.
class SipSettingsArea : public QGroupBox {
    Q_OBJECT
  public:
    SipSettingsArea(ConsoleContext& context, QWidget* parent);

    // Shows the console-wide SIP server, port and allow-all choice.
    void FillFromSettings();

  private:
    void BuildControls();
    void ApplyClicked();

    ConsoleContext& context_;
    QLineEdit* serverEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* domainEdit_ = nullptr;
    QCheckBox* allowAllCheck_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

}  // namespace zentrana::console
