#pragma once

#include <QMainWindow>

class QShowEvent;
class QStackedWidget;
class QTimer;

namespace zentrana::console {

struct ConsoleContext;
class GroupsPage;
class PhonesPage;
class SipPage;

// "Zentrana UCM", the console's only top-level window: the phones, groups and SIP extensions
// pages behind a side bar, the service-wide options, the test page, and the notification timer
// that keeps the SIP grids in step with the service. Closing it ends the program.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(ConsoleContext& context, QWidget* parent = nullptr);

    // Each fetches its list from the service, sets its page's buttons and rebuilds its grid.
    void LoadCiscoPhoneGrid();
    void LoadCiscoZoneGrid();
    void LoadLocalSIPListGrid();
    void LoadAllowedSIPListGrid();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildMenus();
    void BuildPages();
    void FirstShow();
    void NotificationTick();
    void ViewLogFolder();
    void OpenContents();
    void ShowIntroduction();
    void ShowAbout();

    ConsoleContext& context_;
    bool shown_ = false;
    QStackedWidget* pages_ = nullptr;
    PhonesPage* phonesPage_ = nullptr;
    GroupsPage* groupsPage_ = nullptr;
    SipPage* sipPage_ = nullptr;
    QTimer* notificationTimer_ = nullptr;
};

}  // namespace zentrana::console
