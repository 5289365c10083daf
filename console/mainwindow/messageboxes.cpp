/*
 * Shows modal warning-icon message boxes parented to the issuer's top-level window and moved so
 * their top-left corner sits on that window's position; Confirm reads the clicked button back as a
 * bool.
 */
#include "console/mainwindow/messageboxes.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace zentrana::console {

namespace {

int ExecPlacedBox(QWidget* issuer, std::string_view text, QMessageBox::StandardButtons buttons) {
    QWidget* window = issuer != nullptr ? issuer->window() : nullptr;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), buttons,
                    window);
    // With no issuer the box has no parent and keeps Qt's default placement.
    if (window != nullptr) {
        box.move(window->pos());
    }
    return box.exec();
}

}  // namespace

void ShowWarning(QWidget* issuer, std::string_view text) {
    ExecPlacedBox(issuer, text, QMessageBox::Ok);
}

bool Confirm(QWidget* issuer, std::string_view text) {
    return ExecPlacedBox(issuer, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace zentrana::console
