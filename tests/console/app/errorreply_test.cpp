// The warning box that an error reply brings up.
#include "console/app/errorreply.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

#include "console/client/commandexchange.h"
#include "tests/console/support/consolefixture.h"

namespace zentrana::console::test {

namespace {

// An error reply to ZONEMANAGER/ADDZONE: OSTATUS "E" with a CODE and a MESSAGE.
const char* const kErrorReply =
    "<QXAPPSERVER><QXOBJECT NAME=\"ZONEMANAGER\"></QXOBJECT><QXCOMMAND "
    "NAME=\"ADDZONE\"></QXCOMMAND><STATUS OSTATUS=\"E\" CODE=\"-1101\" MESSAGE=\"WARNING: Zone "
    "already exists\"></STATUS></QXAPPSERVER>";

}  // namespace

class ErrorReplyTest : public QObject {
    Q_OBJECT
  private slots:
    void errorReplyShowsItsCodeAndMessageAtTheWindowsCorner();
    void repliesWithoutErrorShowNothing();
};

// The box is given a child widget as parent but is expected at the top-level window's position,
// 120,80.
void ErrorReplyTest::errorReplyShowsItsCodeAndMessageAtTheWindowsCorner() {
    QWidget window;
    window.move(120, 80);
    window.resize(300, 200);
    window.show();
    QWidget* inside = new QWidget(&window);

    QString text;
    QPoint corner;
    // The handler runs while the box is up. It records the text and position, and clicking Ok
    // closes the box so that ShowIfErrorReply can return.
    WhenModalAppears([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        text = box->text();
        corner = box->pos();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        SaveScreenshot(box, QStringLiteral("error_reply"));
        box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(ShowIfErrorReply(inside, Reply::Read(kErrorReply, "ZONEMANAGER", "ADDZONE")));
    // The text is laid out as "Error: " + code + " - " + message.
    QCOMPARE(text, QStringLiteral("Error: -1101 - WARNING: Zone already exists"));
    QCOMPARE(corner, window.pos());
}

// Each case must return false and leave no modal widget open. The cases are an error for a
// different command, the no-response reply and a success status.
void ErrorReplyTest::repliesWithoutErrorShowNothing() {
    QWidget window;
    const struct {
        std::string text;
        const char* object;
        const char* command;
    } cases[] = {
        {kErrorReply, "ZONEMANAGER", "RENAMEZONE"},  // another command's error
        {std::string(kNoResponseReply), "ZONEMANAGER", "ADDZONE"},
        {"<QXAPPSERVER><QXOBJECT NAME=\"MAIN\"/><QXCOMMAND NAME=\"PINGSERVER\"/><STATUS "
         "OSTATUS=\"0\"/></QXAPPSERVER>",
         "MAIN", "PINGSERVER"},
    };
    for (const auto& each : cases) {
        QVERIFY(!ShowIfErrorReply(&window, Reply::Read(each.text, each.object, each.command)));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
}

}  // namespace zentrana::console::test

QTEST_MAIN(zentrana::console::test::ErrorReplyTest)
#include "errorreply_test.moc"
