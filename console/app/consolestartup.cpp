/*
 * Runs the console's start-up in a fixed order: claim the per-user instance and the machine-wide
 * lock, load the stored window values, open the log and the service connection, wait for the
 * service and its greeting, read the service configuration, then build and show the main window
 * and run the event loop. Each early exit returns before the main window exists, and every object
 * lives on RunConsole's stack until exec returns.
 */
#include "console/app/consolestartup.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include "console/app/configreader.h"
#include "console/app/connectionwait.h"
#include "console/app/machinewidelock.h"
#include "console/app/singleinstance.h"
#include "console/app/startupwarnings.h"
#include "console/app/windowsettings.h"

namespace zentrana::console {

namespace {

int ScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the width is 0, which LoadWindowSettings treats as a narrow screen.
    return screen != nullptr ? screen->geometry().width() : 0;
}

std::string ProgramDir() {
    return QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString() + "/";
}

// The console's diagnostic lines go to a file of the user's, beside nothing of the service's.
std::string ConsoleLogFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("zentrana-console.log"))
        .toStdString();
}

}  // namespace

void BringToFront(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}

int RunConsole(QApplication& application, const MainWindowFactory& makeMainWindow) {
    QCoreApplication::setOrganizationName(QStringLiteral("Zentrana"));
    QCoreApplication::setApplicationName(ApplicationTitle());

    SingleInstance instance(UserRuntimeFolder());
    if (!instance.Claim()) {
        return 0;
    }
    // Taken after the per-user claim, so a second copy of the same user returns above and never
    // shows the other-account warning.
    const MachineWideLock machineLock(MachineWideLockPath());
    if (!machineLock.Acquired()) {
        ShowOtherAccountWarning();
        return 1;
    }

    ConsoleSettings settings;
    settings.programDir = ProgramDir();
    QSettings windowStore(QStringLiteral("Zentrana"), QStringLiteral("Zentrana"));
    LoadWindowSettings(windowStore, ScreenWidth());

    ConsoleLog log;
    log.SetFile(ConsoleLogFile());
    TQXAppServerResponseClient client(kServiceHost, kServicePort, log);

    // Until the main window exists, an activation request raises whatever modal box is open, such
    // as a connection warning.
    QWidget* front = nullptr;
    QObject::connect(&instance, &SingleInstance::activationRequested, [&front] {
        BringToFront(front != nullptr ? front : QApplication::activeModalWidget());
    });
    WaitForConnection(client, ShowConnectionWarning);
    if (AccountRefused(client)) {
        ShowRefusedAccountWarning(client.refusedaccount());
        return 1;
    }

    ConsoleContext context{client, log, settings};
    ReadServiceConfig(context);
    const std::unique_ptr<QWidget> mainWindow = makeMainWindow(context);
    // From here on, requests from later copies bring the main window forward.
    front = mainWindow.get();
    mainWindow->show();
    return application.exec();
}

}  // namespace zentrana::console
