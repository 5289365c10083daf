#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace zentrana::console {

struct ConsoleContext;

// "Additional CallManager Servers": lists the further CUCM servers and adds, edits and removes
// them through the call-manager dialog. Every change is made at once; exec() returns
// QDialog::Accepted when closed with OK, and nothing for the caller to refresh.
class TfrmAdditionalCM : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmAdditionalCM(ConsoleContext& context, QWidget* parent = nullptr);

    // Reloads the grid from the service.
    void GetCiscoCMList();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    std::string SelectedAddress() const;
    void AddClicked();
    void EditClicked();
    void DeleteClicked();

    ConsoleContext& context_;
    bool shown_ = false;

    QTableWidget* grdCiscoCM_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
};

}  // namespace zentrana::console
