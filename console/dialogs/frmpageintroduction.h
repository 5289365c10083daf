#pragma once

#include <QDialog>

namespace zentrana::console {

struct ConsoleContext;

// "Introduction": the welcome window. Not modal: the caller creates it with new and calls
// show(); it deletes itself when closed, and each opening makes a new one. Its "Show Help
// File" link opens the help manual. It sends nothing to the service.
class TfrmIntroducation : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmIntroducation(ConsoleContext& context, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowHelpFile();

    ConsoleContext& context_;
    bool shown_ = false;
};

}  // namespace zentrana::console
