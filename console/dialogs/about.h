#pragma once

#include <QDialog>

namespace zentrana::console {

struct ConsoleContext;

// "About Zentrana": product name, version and build. Modal: the caller exec()s it; OK closes
// it and there is nothing to refresh.
class TfrmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmAbout(ConsoleContext& context, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool shown_ = false;
};

}  // namespace zentrana::console
