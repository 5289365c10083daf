/*
 * Holds the helpers every dialog shares. It converts text between std::string and QString and
 * shows warning boxes pinned to the issuer's top-left corner. It also fixes a dialog's size to at
 * least what its layout needs. For placement it gathers the owner window's frame and screen and
 * hands the arithmetic to DialogPosition and InfoWindowPosition.
 */
#include "console/dialogs/dialogsupport.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "console/dialogs/placement.h"

namespace zentrana::console {
namespace {

int ShowBox(QWidget* issuer, const std::string& text, QMessageBox::StandardButtons buttons) {
    // The box is modal, and exec returns the button pressed.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), ToQString(text), buttons,
                    issuer);
    if (issuer != nullptr) {
        // Moved before exec so that it opens at the issuer's corner rather than where Qt would
        // centre it.
        box.move(issuer->frameGeometry().topLeft());
    }
    return box.exec();
}

QRect ScreenOf(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // Falls back to the primary screen, then to a 1024 by 768 area when no screen is known.
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ToStdString(const QString& text) {
    return text.toStdString();
}

void ShowWarning(QWidget* issuer, const std::string& text) {
    ShowBox(issuer, text, QMessageBox::Ok);
}

bool Confirm(QWidget* issuer, const std::string& text) {
    return ShowBox(issuer, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void FixClientSize(QDialog* dialog, int width, int height) {
    QSize needed{width, height};
    // expandedTo takes the larger value in each dimension: a request of 219 by 73 with a layout
    // minimum of 240 by 60 becomes 240 by 73.
    if (dialog->layout() != nullptr) {
        needed = needed.expandedTo(dialog->layout()->totalMinimumSize());
    }
    dialog->setFixedSize(needed);
}

void PlaceOverParent(QDialog* dialog, bool keepOwnTop) {
    const QWidget* owner = dialog->parentWidget();
    if (owner == nullptr) {
        return;
    }
    // The top-level window is used, so a dialog parented to an inner widget is still placed over
    // the whole window.
    owner = owner->window();
    // The dialog's present top is passed on so that keepOwnTop can keep it.
    dialog->move(DialogPosition(owner->frameGeometry(), dialog->size(), ScreenOf(owner), keepOwnTop,
                                dialog->y()));
}

void PlaceInfoWindowOverParent(QDialog* dialog, int margin) {
    const QWidget* owner = dialog->parentWidget();
    if (owner == nullptr) {
        return;
    }
    owner = owner->window();
    dialog->move(
        InfoWindowPosition(owner->frameGeometry(), dialog->size(), ScreenOf(owner), margin));
}

void RejectAfter(QDialog* dialog, std::function<void()> tell) {
    // A zero-delay shot with the dialog as context runs once the dialog's event loop is running,
    // so reject ends exec; it is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog, tell = std::move(tell)] {
        tell();
        dialog->reject();
    });
}

std::string NoLongerStoredText(const std::string& what, const std::string& name) {
    return "The " + what + " \"" + name +
           "\" is not stored any more; it may have been removed meanwhile.";
}

QDialogButtonBox* OkCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    // As the default button, OK is triggered by Enter.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // Only Cancel is wired here; each dialog connects accepted itself, so it can check its fields
    // before closing.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace zentrana::console
