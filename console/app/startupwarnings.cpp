/*
 * Builds the texts of the console's start-up warnings and shows each in a modal warning box titled
 * with ApplicationTitle. The refusal text comes from RefusalMessage in the service protocol code.
 */
#include "console/app/startupwarnings.h"

#include <QMessageBox>
#include <QStringList>

#include "service/protocol/consolerefusal.h"

namespace zentrana::console {

namespace {

void ShowWarning(const QString& text) {
    // No parent: these boxes appear before any console window exists.
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

QString RefusedAccountText(const std::string& account) {
    return QString::fromStdString(RefusalMessage(account));
}

void ShowRefusedAccountWarning(const std::string& account) {
    ShowWarning(RefusedAccountText(account));
}

QString ApplicationTitle() {
    return QStringLiteral("Zentrana");
}

QString OtherAccountWarningText() {
    // The lines are joined with line breaks, and the empty QString makes a blank line between the
    // two paragraphs.
    return QStringList{
        QStringLiteral("Warning: Zentrana is running from another account on this system."),
        QStringLiteral("Please stop Zentrana on the other account or run Zentrana from the "
                       "other account."),
        QString(),
        QStringLiteral("If you do not know which account Zentrana is running on,"),
        QStringLiteral("Use the process list, for example: ps -eo user,comm | grep zentrana,"),
        QStringLiteral("which shows the processes of all users."),
        QStringLiteral("Then, look for the program zentrana and look at the User Name"),
    }
        .join(QLatin1Char('\n'));
}

QString ConnectionWarningText() {
    return QStringLiteral(
        "Unable to connect to Zentrana service.\n"
        "Make sure that the service zentranasvc is running and any firewalls are open for TCP "
        "communication on port 18350");
}

void ShowOtherAccountWarning() {
    ShowWarning(OtherAccountWarningText());
}

void ShowConnectionWarning() {
    ShowWarning(ConnectionWarningText());
}

}  // namespace zentrana::console
