#pragma once

#include <QDialog>
#include <vector>

#include "console/dialogs/dialogcommands.h"

class QStatusBar;
class QTableWidget;

namespace zentrana::console {

struct ConsoleContext;

// "Cisco AXL Phone Manager": the user ticks which of the phones discovered through AXL the
// service takes over. exec() returns QDialog::Accepted after "Save Selected Phones" (the caller
// then rebuilds its phone grid) and Rejected when the window closed without saving.
class TfrmCiscoAXLManager : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmCiscoAXLManager(ConsoleContext& context, QWidget* parent = nullptr);

    bool allowclose() const { return allowclose_; }

    // Closing without saving (Escape, the close button, "Cancel Phone Selection").
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void LoadPhones();
    void SetAllChecks(bool checked);
    void SaveClicked();
    void CancelClicked();
    // After a check box was clicked: asks whether to keep the window open to save; true when
    // it may close.
    bool MayClose();
    std::vector<AxlPhone> TickedPhones() const;

    ConsoleContext& context_;
    bool shown_ = false;
    bool allowclose_ = true;
    bool filling_ = false;

    QTableWidget* grdCiscoAXLPhone_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
};

}  // namespace zentrana::console
