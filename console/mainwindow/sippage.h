#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "console/mainwindow/localsiplist.h"

class QPushButton;
class QTableWidget;

namespace zentrana::console {

struct ConsoleContext;
class AllowedExtensionsArea;
class SipSettingsArea;

// Page 3: the SIP extensions the service registers with CUCM, the SIP server settings and the
// extensions allowed to page. The extension grids follow the service's notifications.
class SipPage : public QWidget {
    Q_OBJECT
  public:
    SipPage(ConsoleContext& context, QWidget* parent);

    // Fetches the local extension list from the service.
    void GetLocalSIPExtensionList();
    // Fetches the list, sets the buttons and rebuilds the grid.
    void LoadLocalSIPListGrid();
    void LoadAllowedSIPListGrid();
    // Shows the console-wide SIP settings.
    void FillFromSettings();

    const std::vector<TLocalSipExtRecord>& localsiplist() const { return localsiplist_; }

  private:
    QWidget* BuildRightPanel();
    QWidget* BuildLocalBox(QWidget* parent);
    std::string SelectedExtension() const;
    void AddClicked();
    void EditClicked();
    void DeleteClicked();

    ConsoleContext& context_;
    std::vector<TLocalSipExtRecord> localsiplist_;

    QTableWidget* grid_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    SipSettingsArea* settingsArea_ = nullptr;
    AllowedExtensionsArea* allowedArea_ = nullptr;
};

}  // namespace zentrana::console
