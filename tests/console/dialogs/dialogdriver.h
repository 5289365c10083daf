#pragma once

// Driving the dialogs as a user would: fill boxes found by name, press buttons, and read and
// answer the message boxes they open.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace zentrana::console::test {

struct BoxSeen {
    bool seen = false;
    QString text;
};

// Runs trigger; the first message box that opens meanwhile, or within waitMs after, is read and
// answered with answer (OK when it has no such button).
inline BoxSeen AnswerBox(const std::function<void()>& trigger,
                         QMessageBox::StandardButton answer = QMessageBox::Ok, int waitMs = 3000) {
    auto seen = std::make_shared<BoxSeen>();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || seen->seen) {
            return;
        }
        seen->seen = true;
        seen->text = box->text();
        QAbstractButton* button = box->button(answer);
        (button != nullptr ? button : box->button(QMessageBox::Ok))->click();
    });
    timer.start(20);
    trigger();
    static_cast<void>(QTest::qWaitFor([seen] { return seen->seen; }, waitMs));
    return *seen;
}

// The message box opened by trigger, answered with OK; "" when none opened.
inline QString WarningFrom(const std::function<void()>& trigger) {
    return AnswerBox(trigger).text;
}

// Runs trigger and lets the event loop run a little; true when no message box opened.
inline bool NoBoxFrom(const std::function<void()>& trigger) {
    return !AnswerBox(trigger, QMessageBox::Ok, 150).seen;
}

// Once a modal dialog of type T is open (trigger exec()s it), act on it.
template <typename T>
bool ActOnModal(const std::function<void()>& trigger, const std::function<void(T*)>& act,
                int waitMs = 10000) {
    auto done = std::make_shared<bool>(false);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [done, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || *done) {
            return;
        }
        *done = true;
        act(dialog);
    });
    timer.start(20);
    trigger();
    static_cast<void>(QTest::qWaitFor([done] { return *done; }, waitMs));
    return *done;
}

template <typename T = QLineEdit>
T* Field(QWidget* dialog, const char* name) {
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

inline void SetText(QWidget* dialog, const char* name, const QString& text) {
    if (auto* edit = Field(dialog, name)) {
        edit->setText(text);
    }
}

inline QString Text(QWidget* dialog, const char* name) {
    auto* edit = Field(dialog, name);
    return edit != nullptr ? edit->text() : QStringLiteral("<no %1>").arg(name);
}

inline void PressOk(QWidget* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// The push button with this text.
inline QPushButton* Button(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Shows a dialog without blocking and lets it do its first-show work.
inline void Open(QDialog& dialog) {
    dialog.show();
    QTest::qWait(50);
}

// Gone from the screen with this result (a queued close included).
inline bool ClosedWith(QDialog& dialog, int result) {
    static_cast<void>(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 3000));
    return !dialog.isVisible() && dialog.result() == result;
}

}  // namespace zentrana::console::test
