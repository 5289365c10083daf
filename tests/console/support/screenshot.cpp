/*
 * Saves widget images for the console tests and runs a callback on a modal window that a blocking
 * exec() has opened. SaveScreenshot creates the screenshot folder, lets pending paint events run,
 * then grabs the widget and writes a PNG. WhenModalAppears polls from a repeating timer owned by
 * the application, so the checks keep running inside the modal's own event loop after the test
 * makes its blocking call.
 */
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include "tests/console/support/consolefixture.h"

namespace zentrana::console::test {

namespace {

constexpr int kModalCheckMs = 20;

}  // namespace

QString SaveScreenshot(QWidget* widget, const QString& name) {
    if (widget == nullptr) {
        return {};
    }
    const QDir folder(QStringLiteral(ZENTRANA_SCREENSHOT_DIR));
    folder.mkpath(QStringLiteral("."));
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

void WhenModalAppears(std::function<void(QWidget*)> act, Milliseconds timeout) {
    // Owned by the application, so that a test ending first does not leave it behind.
    auto* timer = new QTimer(QCoreApplication::instance());
    // With the default 10000 ms this is 10000 / 20 + 1 = 501 checks; the added one still gives a
    // timeout under 20 ms a single check.
    int checksLeft = static_cast<int>(timeout.count() / kModalCheckMs) + 1;
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, checksLeft, act = std::move(act)]() mutable {
                         QWidget* modal = QApplication::activeModalWidget();
                         // The timer stops on the last check or on the first modal seen; act runs
                         // only when a modal was found, so a timeout ends with no call at all.
                         if (modal == nullptr && --checksLeft > 0) {
                             return;
                         }
                         timer->stop();
                         timer->deleteLater();
                         if (modal != nullptr) {
                             act(modal);
                         }
                     });
    timer->start(kModalCheckMs);
}

}  // namespace zentrana::console::test
