#pragma once

// Shared steps of the main window tests: a service with records added through zentranactl, a
// console connected after them (the newest console is the one the service notifies), the window
// shown with its first-show work done, and the widgets found by their object names.

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/dialogs/frmpageintroduction.h"
#include "console/mainwindow/mainwindow.h"
#include "tests/console/support/consolefixture.h"

namespace zentrana::console::test {

inline constexpr int kWaitMs = 10000;

class MainWindowHarness {
  public:
    // Starts the service; Ready() tells whether it came up.
    MainWindowHarness() { started_ = service_.Start(); }
    ~MainWindowHarness() {
        window_.reset();
        console_.reset();
    }

    bool Ready() const { return started_; }
    const std::string& Error() const { return service_.Error(); }
    ServiceUnderTest& Service() { return service_; }

    // zentranactl with these arguments; true when the service took the request.
    bool Ctl(const std::vector<std::string>& arguments, const std::string& input = {}) {
        const auto result = service_.RunCtl(arguments, input);
        if (result.status != 0) {
            qWarning("zentranactl failed: %s", result.output.c_str());
        }
        return result.status == 0;
    }

    // Connects the console, reads the configuration and shows the main window; returns once
    // the first-show work (lists, values, Introduction window) is done, which the Introduction
    // window marks. The Introduction window is closed again.
    MainWindow* OpenWindow() {
        console_ = std::make_unique<ConnectedConsole>();
        if (!console_->WaitConnected()) {
            return nullptr;
        }
        console_->ReadConfig();
        window_ = std::make_unique<MainWindow>(console_->Context());
        window_->show();
        if (!QTest::qWaitFor([] { return Introduction() != nullptr; }, kWaitMs)) {
            return nullptr;
        }
        Introduction()->close();
        QApplication::processEvents();
        return window_.get();
    }

    ConsoleContext& Context() { return console_->Context(); }
    MainWindow* Window() { return window_.get(); }

    template <typename Widget>
    Widget* Find(const char* objectName) {
        return window_->findChild<Widget*>(QString::fromLatin1(objectName));
    }
    QTableWidget* Grid(const char* objectName) { return Find<QTableWidget>(objectName); }
    QPushButton* Button(const char* objectName) { return Find<QPushButton>(objectName); }

    static TfrmIntroducation* Introduction() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* introduction = qobject_cast<TfrmIntroducation*>(widget);
            if (introduction != nullptr && introduction->isVisible()) {
                return introduction;
            }
        }
        return nullptr;
    }

  private:
    ServiceUnderTest service_;
    bool started_ = false;
    std::unique_ptr<ConnectedConsole> console_;
    std::unique_ptr<MainWindow> window_;
};

// Clicks the side bar item of a page (0 for "Phones").
inline void ChooseSideBarItem(MainWindow* window, int row) {
    window->findChild<QListWidget*>(QStringLiteral("sideBarItems"))->setCurrentRow(row);
    QApplication::processEvents();
}

// The texts in one column of a grid, top to bottom.
inline QStringList Column(const QTableWidget* grid, int column) {
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const auto* item = grid->item(row, column);
        texts << (item != nullptr ? item->text() : QString());
    }
    return texts;
}

// Runs action and answers the message box it opens with button; returns the box's text, or ""
// when action opened none. The watcher ends with action, so it cannot answer a later box.
inline QString AnswerMessageBox(const std::function<void()>& action,
                                QMessageBox::StandardButton button = QMessageBox::Ok) {
    QString text;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        watcher.stop();
        text = box->text();
        box->button(button)->click();
    });
    watcher.start();
    action();
    watcher.stop();
    return text;
}

}  // namespace zentrana::console::test
