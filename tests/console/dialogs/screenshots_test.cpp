// Opens every dialog of the console against a real zentranasvc holding a few records, and writes
// one PNG per window into the build's screenshots folder for review.

#include <QPointer>
#include <QtTest>
#include <memory>

#include "console/dialogs/about.h"
#include "console/dialogs/addciscocm.h"
#include "console/dialogs/addciscoucmphone.h"
#include "console/dialogs/addciscoucmzone.h"
#include "console/dialogs/additionalcm.h"
#include "console/dialogs/addlocalsipextension.h"
#include "console/dialogs/assignciscozone.h"
#include "console/dialogs/axlmanager.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/frmaddallowedextension.h"
#include "console/dialogs/frmpageintroduction.h"
#include "tests/console/dialogs/dialogdriver.h"
#include "tests/console/support/consolefixture.h"

using namespace zentrana::console;
using namespace zentrana::console::test;

// Qt Test runs these private slots in declaration order, with initTestCase first and
// cleanupTestCase last. That is why everyDialog and informationWindows can rely on the records and
// the shown owner window that initTestCase sets up.
class DialogScreenshotsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void everyDialog();
    void informationWindows();
    void cleanupTestCase();

  private:
    void Shoot(QDialog& dialog, const QString& name);

    // Built in initTestCase and reset in cleanupTestCase. Every record, dialog and command in this
    // test goes through this one fixture.
    std::unique_ptr<ConsoleFixture> fixture_;
    // The parent of every dialog and window opened below. It is shown before any of them opens.
    std::unique_ptr<QWidget> owner_;
};

void DialogScreenshotsTest::initTestCase() {
    fixture_ = std::make_unique<ConsoleFixture>();
    // A failed check in initTestCase stops the whole run, so no dialog is opened against a service
    // that is not ready.
    QVERIFY2(fixture_->Ready(), fixture_->Error().c_str());
    const std::vector<std::vector<std::string>> records{
        {"DEVICEMANAGER", "ADDCISCOPHONE", "Lobby", "101", "127.0.1.5", "", "", "40"},
        {"DEVICEMANAGER", "ADDCISCOPHONE", "Warehouse", "102", "127.0.1.6", "", "", "-1"},
        {"DEVICEMANAGER", "ADDCISCOPHONE", "Front desk", "AXL", "127.0.1.7", "", "", "-1"},
        {"DEVICEMANAGER", "ADDCISCOZONE", "Floor", "225.1.1.3", "31938", "127.0.0.1", "32", "70"},
        {"DEVICEMANAGER", "ADDLOCALSIPEXTENSION", "7001", "pw", "True", "", "0", "5091", "Floor",
         "False", ""},
        {"DEVICEMANAGER", "ADDALLOWEDSIPEXTENSION", "2001"},
        {"DEVICEMANAGER", "ADDCISCOCM", "127.0.0.5", "8443", "axl", "pw"},
    };
    for (const auto& record : records) {
        const auto result = fixture_->Service().RunCtl(record);
        // A nonzero status ends setup, and the ctl output becomes the failure message.
        QVERIFY2(result.status == 0, result.output.c_str());
    }
    // Sent only after Floor and Lobby are both stored above. The assign-phones shot later opens on
    // Floor.
    fixture_->Context().Send(UpdateAvailablePhonesCommand("Floor", {"Lobby"}));
    owner_ = std::make_unique<QWidget>();
    // A fixed position and size keep the owner window in the same place on every run.
    owner_->setGeometry(50, 50, 654, 566);
    owner_->show();
}

void DialogScreenshotsTest::cleanupTestCase() {
    // The owner window, and with it any dialog still parented to it, goes before the fixture that
    // the dialogs talk to.
    owner_.reset();
    fixture_.reset();
}

// A QVERIFY2 that fails here returns from Shoot only. The failure is still recorded, but the
// calling test keeps going and takes the remaining shots. The name serves both as the screenshot
// name and as the failure message.
void DialogScreenshotsTest::Shoot(QDialog& dialog, const QString& name) {
    Open(dialog);
    QVERIFY2(dialog.isVisible(), qPrintable(name));
    // An empty string from SaveScreenshot counts as a failed save.
    QVERIFY2(!SaveScreenshot(&dialog, name).isEmpty(), qPrintable(name));
    // Closes the dialog without pressing OK, so the seeded records are still in place for the next
    // shot.
    dialog.done(QDialog::Rejected);
}

void DialogScreenshotsTest::everyDialog() {
    ConsoleContext& context = fixture_->Context();
    ConsoleSettings& settings = fixture_->Console().Settings();
    {
        // Each block scopes its dialog, so it is destroyed before the next one is built.
        TfrmAddCiscoPhone dialog(context, std::nullopt, owner_.get());
        Shoot(dialog, "dialog-phone-add");
    }
    {
        TfrmAddCiscoPhone dialog(context, std::string("Lobby"), owner_.get());
        Shoot(dialog, "dialog-phone-edit");
    }
    {
        TfrmAddCiscoPhone dialog(context, std::string("Front desk"), owner_.get());
        Shoot(dialog, "dialog-phone-edit-axl");
    }
    {
        // The setting is changed before construction and put back to 0 straight after the shot, so
        // only this dialog sees mode 1.
        settings.authenticationMode = 1;
        TfrmAddCiscoPhone dialog(context, std::nullopt, owner_.get());
        Shoot(dialog, "dialog-phone-add-with-credentials");
        settings.authenticationMode = 0;
    }
    {
        TfrmAddCiscoZone dialog(context, std::nullopt, owner_.get());
        Shoot(dialog, "dialog-group-add");
    }
    {
        TfrmAddCiscoZone dialog(context, std::string("Floor"), owner_.get());
        Shoot(dialog, "dialog-group-edit");
    }
    {
        TfrmAssignCiscoZone dialog(context, "Floor", owner_.get());
        Shoot(dialog, "dialog-assign-phones");
    }
    {
        TfrmCiscoAXLManager dialog(context, owner_.get());
        Shoot(dialog, "dialog-axl-phone-manager");
    }
    {
        TfrmAdditionalCM dialog(context, owner_.get());
        Shoot(dialog, "dialog-callmanager-list");
    }
    {
        TfrmAddCiscoCM dialog(context, std::string("127.0.0.5"), owner_.get());
        Shoot(dialog, "dialog-callmanager-edit");
    }
    {
        TfrmAddLocalSIPExtension dialog(context, std::nullopt, owner_.get());
        Shoot(dialog, "dialog-local-sip-add");
    }
    {
        TfrmAddLocalSIPExtension dialog(context, std::string("7001"), owner_.get());
        Shoot(dialog, "dialog-local-sip-edit");
    }
    {
        TAddAllowedExtension dialog(context, std::string("2001"), owner_.get());
        Shoot(dialog, "dialog-allowed-extension-edit");
    }
    {
        // A warning as the user sees it.
        TfrmAddCiscoZone dialog(context, std::nullopt, owner_.get());
        // The timer is armed before PressOk because the warning box is modal. When it fires after
        // 100 ms, it saves the active box and clicks Ok, which lets PressOk return. If no
        // QMessageBox is the active modal widget at that moment, shot stays false and the check
        // below fails.
        Open(dialog);
        bool shot = false;
        QTimer::singleShot(100, [&shot] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                shot = !SaveScreenshot(box, "dialog-group-warning").isEmpty();
                box->button(QMessageBox::Ok)->click();
            }
        });
        PressOk(&dialog);
        QVERIFY(shot);
    }
}

void DialogScreenshotsTest::informationWindows() {
    ConsoleContext& context = fixture_->Context();
    // Created with new rather than on the stack because the window frees itself. The QPointer
    // turns null when that happens, which gives QTRY_VERIFY something to poll.
    QPointer<TfrmIntroducation> introduction = new TfrmIntroducation(context, owner_.get());
    introduction->show();
    // Gives the show events time to be handled before the window is captured.
    QTest::qWait(50);
    QVERIFY(!SaveScreenshot(introduction, "window-introduction").isEmpty());
    introduction->close();
    // QTRY_VERIFY keeps polling until its default timeout runs out.
    QTRY_VERIFY(introduction.isNull());  // deletes itself when closed

    // TfrmAbout is a QDialog, so it goes through the same Shoot path as the dialogs.
    TfrmAbout about(context, owner_.get());
    Shoot(about, "window-about");
}

QTEST_MAIN(DialogScreenshotsTest)
#include "screenshots_test.moc"
