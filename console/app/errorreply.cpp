/*
 * Turns an error reply from the service into a modal warning box at the issuing window's corner:
 * ShowIfErrorReply checks the reply and picks the place, and ShowErrorReply builds and shows the
 * box.
 */
#include "console/app/errorreply.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace zentrana::console {

void ShowErrorReply(QWidget* parent, const std::string& status, const std::string& code,
                    const std::string& message, int x, int y) {
    if (status != "E") {
        return;
    }
    const QString text = QString::fromStdString("Error: " + code + " - " + message);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentrana"), text, QMessageBox::Ok,
                    parent);
    // Moved before exec so the box opens at (x, y).
    box.move(x, y);
    box.exec();
}

bool ShowIfErrorReply(QWidget* parent, const Reply& reply) {
    // A reply to some other command, or one without an error, shows nothing.
    if (!reply.IsReplyTo() || !reply.IsError()) {
        return false;
    }
    // The issuing window's corner on the screen, also when parent is a widget inside it.
    const QPoint corner = parent != nullptr ? parent->window()->pos() : QPoint(0, 0);
    ShowErrorReply(parent, reply.Status(), reply.Code(), reply.Message(), corner.x(), corner.y());
    return true;
}

}  // namespace zentrana::console
