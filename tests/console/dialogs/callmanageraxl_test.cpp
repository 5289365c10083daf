// The AXL phone manager against a fake CUCM, and the call-manager list and dialog, through a
// real zentranasvc.

#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "console/client/replyreader.h"
#include "console/dialogs/addciscocm.h"
#include "console/dialogs/additionalcm.h"
#include "console/dialogs/axlmanager.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/dialogreplies.h"
#include "tests/console/dialogs/dialogdriver.h"
#include "tests/console/support/consolefixture.h"
#include "tests/support/fakecucm.h"
#include "tests/support/tempdir.h"

using namespace zentrana::console;
using namespace zentrana::console::test;

// QtTest runs these slots in the declared order, and all cases share one service. The second case
// relies on the phone saved by the first. The last two rely on the call-manager list that the
// third leaves empty.
class CallManagerAxlTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void axlManagerTakesOverTheTickedPhones();
    void axlManagerClosesWithoutAskingWhenNothingWasClicked();
    void callManagerListAddEditDelete();
    void callManagerPortMustBeANumber();
    void editOfACallManagerThatIsGoneSaysSoAndCloses();
    void cleanupTestCase();

  private:
    ConsoleContext& Context() { return console_->Context(); }
    bool WaitForDiscovered(const std::string& text);
    std::optional<PhoneRecord> StoredPhone(const std::string& name);
    std::vector<CallManagerRow> CallManagers();

    zentrana::test::TempDir certificates_;
    std::unique_ptr<zentrana::test::FakeCucm> cucm_;
    std::unique_ptr<ServiceUnderTest> service_;
    std::unique_ptr<ConnectedConsole> console_;
    std::unique_ptr<QWidget> owner_;
};

void CallManagerAxlTest::initTestCase() {
    // The fake CUCM serves over TLS with this certificate; the service is told to trust it through
    // CiscoAXLCAFile below.
    const auto certificate = zentrana::test::MakeTestCertificate(certificates_.path(), "cucm");
    cucm_ = std::make_unique<zentrana::test::FakeCucm>(certificate);
    // Two devices, each with a registration that gives the address shown in the phone manager.
    cucm_->SetDevices({{"SEP000000000001", "Front desk", "1"}, {"SEP000000000002", "Hall", "1"}});
    cucm_->SetRegistrations({{"SEP000000000001", "127.0.1.9", "cucm-node-1"},
                             {"SEP000000000002", "127.0.1.10", "cucm-node-1"}});
    service_ = std::make_unique<ServiceUnderTest>();
    // The settings file is written into the service's home before Start, so the service begins
    // with the fake CUCM as its AXL server.
    zentrana::test::WriteWholeFile(
        service_->Home() / "zentrana.ini",
        "[Main]\nCiscoAXLIP=127.0.0.1\nCiscoAXLPort=" + std::to_string(cucm_->port()) +
            "\nCiscoAXLUser=axluser\nCiscoAXLPassword=axlpass\nCiscoAXLCAFile=" +
            certificate.certFile.string() + "\n");
    // QVERIFY2 reports the service's own error text if it fails to start.
    QVERIFY2(service_->Start(), service_->Error().c_str());
    console_ = std::make_unique<ConnectedConsole>();
    QVERIFY(console_->WaitConnected());
    console_->ReadConfig();
    // A visible owner window of fixed size gives the dialogs a parent to place themselves against.
    owner_ = std::make_unique<QWidget>();
    owner_->setGeometry(50, 50, 654, 566);
    owner_->show();
}

void CallManagerAxlTest::cleanupTestCase() {
    // Torn down in reverse order of creation: the windows and the console go before the service
    // they talk to, and the service goes before the fake CUCM it queries.
    owner_.reset();
    console_.reset();
    service_.reset();
    cucm_.reset();
}

bool CallManagerAxlTest::WaitForDiscovered(const std::string& text) {
    // qWaitFor processes events between tries and gives up after 15000 ms. Each try sends the list
    // command again, so the wait succeeds once the service has fetched the phones from the fake
    // CUCM.
    return QTest::qWaitFor(
        [this, &text] {
            return Context().Send(ListAxlPhonesCommand()).find(text) != std::string::npos;
        },
        15000);
}

std::optional<PhoneRecord> CallManagerAxlTest::StoredPhone(const std::string& name) {
    // Empty when the service holds no phone of that name, because a reply with only a status
    // carries no record.
    return ReadPhoneRecord(
        Reply::Read(Context().Send(GetPhoneCommand(name)), "DEVICEMANAGER", "GETCISCOPHONE"));
}

std::vector<CallManagerRow> CallManagerAxlTest::CallManagers() {
    // A reply that cannot be read counts as an empty list here.
    return ReadCallManagers(Reply::Read(Context().Send(ListCallManagersCommand()), "DEVICEMANAGER",
                                        "LISTCISCOCMS"))
        .value_or(std::vector<CallManagerRow>{});
}

void CallManagerAxlTest::axlManagerTakesOverTheTickedPhones() {
    // Waits for the second phone's address, so both registrations are known before the window
    // reads the list.
    QVERIFY(WaitForDiscovered("127.0.1.10"));
    TfrmCiscoAXLManager manager(Context(), owner_.get());
    Open(manager);
    QCOMPARE(manager.windowTitle(), QString("Cisco AXL Phone Manager"));
    auto* grid = Field<QTableWidget>(&manager, "grdCiscoAXLPhone");
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString("Phone Name"));
    // The row order is not fixed, so the Front desk row is found by its device name; the other
    // device is then in row 1 - front.
    const int front = grid->item(0, 1)->text() == "SEP000000000001" ? 0 : 1;
    QCOMPARE(grid->item(front, 2)->text(), QString("Front desk"));
    QCOMPARE(grid->item(front, 3)->text(), QString("127.0.1.9"));
    QCOMPARE(grid->item(front, 0)->checkState(), Qt::Unchecked);

    // A click on a check box makes closing ask; Yes keeps the window open and sends nothing.
    grid->item(front, 0)->setCheckState(Qt::Checked);
    // After the click, closing must ask before it discards the change.
    QVERIFY(!manager.allowclose());
    const BoxSeen asked = AnswerBox([&] { manager.reject(); }, QMessageBox::Yes);
    QCOMPARE(asked.text, QString("Do you want to save the changes to the selected devices?"));
    QVERIFY(manager.isVisible());
    // Answering Yes did not store the phone yet.
    QVERIFY(!StoredPhone("Front desk"));

    // Saving stores only the ticked phones and closes the dialog as accepted.
    Button(&manager, "Save Selected Phones")->click();
    QVERIFY(ClosedWith(manager, QDialog::Accepted));
    const auto stored = StoredPhone("Front desk");
    QVERIFY(stored);
    // A phone taken over from AXL is stored with AXL as its extension and with the registration's
    // address.
    QCOMPARE(stored->extension, std::string("AXL"));
    QCOMPARE(stored->address, std::string("127.0.1.9"));
    QVERIFY(!StoredPhone("Hall"));
}

void CallManagerAxlTest::axlManagerClosesWithoutAskingWhenNothingWasClicked() {
    TfrmCiscoAXLManager manager(Context(), owner_.get());
    Open(manager);
    auto* grid = Field<QTableWidget>(&manager, "grdCiscoAXLPhone");
    const int front = grid->item(0, 1)->text() == "SEP000000000001" ? 0 : 1;
    QCOMPARE(grid->item(front, 0)->checkState(), Qt::Checked);  // taken over already
    // Select All and Deselect All change the ticks, but unlike a click on a box they do not make
    // closing ask.
    Button(&manager, "Deselect All")->click();
    QCOMPARE(grid->item(front, 0)->checkState(), Qt::Unchecked);
    Button(&manager, "Select All")->click();
    QCOMPARE(grid->item(1 - front, 0)->checkState(), Qt::Checked);
    QVERIFY(manager.allowclose());
    QVERIFY(NoBoxFrom([&] { manager.reject(); }));
    QVERIFY(ClosedWith(manager, QDialog::Rejected));
    // Select All ticked Hall again, but closing without saving stores nothing.
    QVERIFY(!StoredPhone("Hall"));  // closing does not save
}

void CallManagerAxlTest::callManagerListAddEditDelete() {
    TfrmAdditionalCM list(Context(), owner_.get());
    Open(list);
    QCOMPARE(list.windowTitle(), QString("Additional CallManager Servers"));
    auto* grid = Field<QTableWidget>(&list, "grdCiscoCM");
    QCOMPARE(grid->rowCount(), 1);  // empty: the header and one empty row
    QVERIFY(!Field<QPushButton>(&list, "editButton")->isEnabled());
    QVERIFY(!Field<QPushButton>(&list, "deleteButton")->isEnabled());

    // ActOnModal clicks Add, acts on the modal dialog that opens, and reports whether that dialog
    // appeared.
    const bool added =
        ActOnModal<TfrmAddCiscoCM>([&] { Button(&list, "Add...")->click(); },
                                   [](TfrmAddCiscoCM* dialog) {
                                       QCOMPARE(dialog->windowTitle(), QString("Add Cisco CM"));
                                       // A new call manager starts with port 8443.
                                       QCOMPARE(Text(dialog, "portEdit"), QString("8443"));
                                       SetText(dialog, "addressEdit", "127.0.0.5");
                                       SetText(dialog, "userEdit", "axl2");
                                       SetText(dialog, "passwordEdit", "pw2");
                                       PressOk(dialog);
                                   });
    QVERIFY(added);
    // The refill may come later, so QTRY_COMPARE retries. The single empty row is replaced by the
    // new entry, which leaves one row.
    QTRY_COMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 0)->text(), QString("127.0.0.5"));
    QCOMPARE(grid->item(0, 1)->text(), QString("8443"));
    QCOMPARE(grid->item(0, 2)->text(), QString("axl2"));
    QVERIFY(Field<QPushButton>(&list, "editButton")->isEnabled());

    // Edit and Delete act on the current row.
    grid->setCurrentCell(0, 0);
    const bool edited = ActOnModal<TfrmAddCiscoCM>(
        [&] { Button(&list, "Edit...")->click(); },
        [](TfrmAddCiscoCM* dialog) {
            QCOMPARE(Text(dialog, "addressEdit"), QString("127.0.0.5"));
            QCOMPARE(Text(dialog, "userEdit"), QString("axl2"));
            // The password is not shown as readable text.
            QCOMPARE(Field(dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
            SetText(dialog, "portEdit", "9443");
            PressOk(dialog);
        });
    QVERIFY(edited);
    QTRY_COMPARE(grid->item(0, 1)->text(), QString("9443"));
    // The service itself now holds the edited port.
    QCOMPARE(CallManagers(), (std::vector<CallManagerRow>{{"127.0.0.5", "9443", "axl2"}}));

    grid->setCurrentCell(0, 0);
    // The confirmation is answered with Ok, which removes the entry.
    const BoxSeen confirm = AnswerBox([&] { Button(&list, "Delete")->click(); }, QMessageBox::Ok);
    QCOMPARE(confirm.text,
             QString("Are you sure you would like to remove the selected CallManager?"));
    // QTRY_VERIFY retries until the service's list is empty.
    QTRY_VERIFY(CallManagers().empty());
    QVERIFY(!Field<QPushButton>(&list, "deleteButton")->isEnabled());
}

void CallManagerAxlTest::callManagerPortMustBeANumber() {
    // With no address given, the dialog adds a new call manager.
    TfrmAddCiscoCM dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    SetText(&dialog, "addressEdit", "127.0.0.6");
    // An empty port is refused in the same way as text.
    SetText(&dialog, "portEdit", "");
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Invalid port number. Port should be a number value."));
    // The warning keeps the dialog open and nothing is sent, so the service list stays as the
    // previous case left it.
    QVERIFY(dialog.isVisible());
    QVERIFY(CallManagers().empty());
}

void CallManagerAxlTest::editOfACallManagerThatIsGoneSaysSoAndCloses() {
    // With an address given, the dialog edits that entry, which the service does not hold.
    TfrmAddCiscoCM dialog(Context(), std::string("127.0.0.99"), owner_.get());
    QCOMPARE(WarningFrom([&] { dialog.show(); }),
             QString("The call manager \"127.0.0.99\" is not stored any more; it may have been "
                     "removed meanwhile."));
    // After the warning the dialog closes itself as rejected.
    QVERIFY(ClosedWith(dialog, QDialog::Rejected));
}

// QTEST_MAIN creates the application object that the widgets need before the slots run.
QTEST_MAIN(CallManagerAxlTest)
#include "callmanageraxl_test.moc"
