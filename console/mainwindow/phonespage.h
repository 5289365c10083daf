#pragma once

#include <QWidget>
#include <vector>

#include "console/mainwindow/phonelist.h"

class QPushButton;
class QTableWidget;

namespace zentrana::console {

struct ConsoleContext;
class AuthenticationArea;
class AxlArea;

// Page 1: the phones the service can page, the AXL access to CUCM, manual phone management and
// the phones' authentication server.
class PhonesPage : public QWidget {
    Q_OBJECT
  public:
    PhonesPage(ConsoleContext& context, QWidget* parent);

    // Fetches the phone list from the service.
    void GetCiscoPhoneList();
    // Fetches the list, sets the buttons and rebuilds the grid.
    void LoadCiscoPhoneGrid();
    // Shows the console-wide AXL and authentication values.
    void FillFromSettings();

    const std::vector<TCiscoPhoneRecord>& ciscophonelist() const { return ciscophonelist_; }

  private:
    QWidget* BuildRightPanel();
    QWidget* BuildManualBox();
    std::string SelectedPhone() const;
    void AddPhoneClicked();
    void EditPhoneClicked();
    void DeletePhoneClicked();

    ConsoleContext& context_;
    std::vector<TCiscoPhoneRecord> ciscophonelist_;

    QTableWidget* grid_ = nullptr;
    AxlArea* axlArea_ = nullptr;
    AuthenticationArea* authenticationArea_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
};

}  // namespace zentrana::console
