/*
 * Builds the main window as three stacked pages chosen from a side bar, and drives their first
 * load and later refreshes. The pages are loaded once, just after the window first appears: all
 * four grids first, then the settings-backed areas, then the notification timer and the
 * introduction. Each tick takes the DEVICEMANAGER messages from the client and reloads only the
 * SIP grids they mark as changed. The menus open the log folder, the help contents, the
 * introduction and the About box.
 */
#include "console/mainwindow/mainwindow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <cstdlib>

#include "console/app/consolecontext.h"
#include "console/dialogs/about.h"
#include "console/dialogs/frmpageintroduction.h"
#include "console/help/helpmanual.h"
#include "console/mainwindow/groupspage.h"
#include "console/mainwindow/logfolder.h"
#include "console/mainwindow/messageboxes.h"
#include "console/mainwindow/notificationdispatch.h"
#include "console/mainwindow/phonespage.h"
#include "console/mainwindow/sidebar.h"
#include "console/mainwindow/sippage.h"

namespace zentrana::console {

namespace {

constexpr int kClientWidth = 654;
constexpr int kClientHeight = 566;
// The polling period for notifications; the timer is created here but started only in FirstShow.
constexpr int kNotificationIntervalMs = 50;

}  // namespace

MainWindow::MainWindow(ConsoleContext& context, QWidget* parent)
    : QMainWindow(parent), context_(context) {
    setObjectName(QStringLiteral("frmMainWin"));
    setWindowTitle(QStringLiteral("Zentrana UCM"));
    BuildMenus();
    BuildPages();
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(status);
    notificationTimer_ = new QTimer(this);
    notificationTimer_->setInterval(kNotificationIntervalMs);
    connect(notificationTimer_, &QTimer::timeout, this, &MainWindow::NotificationTick);
    // The menu bar lies outside the client area.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

void MainWindow::BuildMenus() {
    auto* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    auto* options = menuBar()->addMenu(QStringLiteral("Options"));
    options->addAction(QStringLiteral("View Log Folder"), this, &MainWindow::ViewLogFolder);
    auto* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("Contents..."), this, &MainWindow::OpenContents);
    help->addAction(QStringLiteral("Show Introduction Window"), this,
                    &MainWindow::ShowIntroduction);
    help->addAction(QStringLiteral("About Zentrana..."), this, &MainWindow::ShowAbout);
}

void MainWindow::BuildPages() {
    auto* central = new QWidget(this);
    auto* sideBar = new SideBar(central);
    pages_ = new QStackedWidget(central);
    pages_->setObjectName(QStringLiteral("pages"));
    phonesPage_ = new PhonesPage(context_, pages_);
    groupsPage_ = new GroupsPage(context_, pages_);
    sipPage_ = new SipPage(context_, pages_);
    phonesPage_->setObjectName(QStringLiteral("pagePhones"));
    groupsPage_->setObjectName(QStringLiteral("pageGroups"));
    sipPage_->setObjectName(QStringLiteral("pageSIPExtensions"));
    // The order of addWidget gives the indexes 0, 1 and 2 that the side bar's pageChosen selects,
    // since it is wired straight to setCurrentIndex.
    pages_->addWidget(phonesPage_);
    pages_->addWidget(groupsPage_);
    pages_->addWidget(sipPage_);
    pages_->setCurrentIndex(0);

    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sideBar);
    layout->addWidget(pages_, 1);
    setCentralWidget(central);
    connect(sideBar, &SideBar::pageChosen, pages_, &QStackedWidget::setCurrentIndex);
}

void MainWindow::LoadCiscoPhoneGrid() {
    phonesPage_->LoadCiscoPhoneGrid();
}
void MainWindow::LoadCiscoZoneGrid() {
    groupsPage_->LoadCiscoZoneGrid();
}
void MainWindow::LoadLocalSIPListGrid() {
    sipPage_->LoadLocalSIPListGrid();
}
void MainWindow::LoadAllowedSIPListGrid() {
    sipPage_->LoadAllowedSIPListGrid();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // shown_ limits loading to the first show; hiding and showing the window again reloads
    // nothing.
    if (!shown_) {
        shown_ = true;
        // After the window is on screen, so that warnings about the lists have a place.
        QTimer::singleShot(0, this, &MainWindow::FirstShow);
    }
}

void MainWindow::FirstShow() {
    LoadCiscoPhoneGrid();
    LoadCiscoZoneGrid();
    LoadLocalSIPListGrid();
    LoadAllowedSIPListGrid();
    sipPage_->FillFromSettings();
    phonesPage_->FillFromSettings();
    // Notifications are polled only once every grid holds its first list.
    notificationTimer_->start();
    ShowIntroduction();
}

void MainWindow::NotificationTick() {
    // Stopped while messages are handled: a reload can show a warning box whose event loop would
    // otherwise let further ticks run inside this one. Polling restarts at the end whether or not
    // an exception was caught.
    notificationTimer_->stop();
    try {
        const auto effects = TakeDeviceManagerMessages(context_.client.qxlist());
        if (effects.localSipChanged) {
            LoadLocalSIPListGrid();
        }
        if (effects.allowedSipChanged) {
            LoadAllowedSIPListGrid();
        }
    } catch (const std::exception& error) {
        // A failure is only logged; the grids keep what they showed and polling goes on.
        context_.log.WriteLog(std::string("Notification handling failed: ") + error.what());
    }
    notificationTimer_->start();
}

void MainWindow::ViewLogFolder() {
    const auto folder =
        ServiceLogFolder(context_.settings.programDir, std::getenv("ZENTRANA_HOME"));
    const QString path = QString::fromStdString(folder.string());
    // If the desktop cannot open the folder, the warning names the path that was tried.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        ShowWarning(this, "Unable to open log folder: " + folder.string());
    }
}

void MainWindow::OpenContents() {
    OpenHelpManual(context_.settings, kHelpContentsPage, this);
}

void MainWindow::ShowIntroduction() {
    // Non-modal and deleted on close, so each call, from the menu or from FirstShow, opens a new
    // window without blocking the main one.
    auto* introduction = new TfrmIntroducation(context_, this);
    introduction->setAttribute(Qt::WA_DeleteOnClose);
    introduction->show();
}

void MainWindow::ShowAbout() {
    // Modal and on the stack, so the menu action returns only after the box is closed.
    TfrmAbout about(context_, this);
    about.exec();
}

}  // namespace zentrana::console
