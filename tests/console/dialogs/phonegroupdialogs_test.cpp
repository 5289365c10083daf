// The phone, group and assignment dialogs against a real zentranasvc: what the user types is
// stored, the warnings are worded as the user sees them, and an edit of a record that is gone
// says so and closes.

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "console/client/replyreader.h"
#include "console/dialogs/addciscoucmphone.h"
#include "console/dialogs/addciscoucmzone.h"
#include "console/dialogs/assignciscozone.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/dialogreplies.h"
#include "tests/console/dialogs/dialogdriver.h"
#include "tests/console/support/consolefixture.h"

using namespace zentrana::console;
using namespace zentrana::console::test;

class PhoneGroupDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void addPhoneIsStored();
    void phoneWarnings_data();
    void phoneWarnings();
    void duplicateExtensionKeepsTheDialogOpen();
    void credentialsAreAskedForWithSeparateAuthentication();
    void editPhoneShowsAndSavesTheStoredValues();
    void phoneTakenOverFromCucmKeepsItsIdentity();
    void editOfAPhoneThatIsGoneSaysSoAndCloses();
    void addGroupIsStored();
    void groupWarnings();
    void groupWithAnUnlistedTtlIsSavedWithTheFirstEntry();
    void editOfAGroupThatIsGoneSaysSoAndCloses();
    void assignPhonesToAGroup();
    void cleanupTestCase();

  private:
    // All dialogs and reads in these tests go through the fixture's context, which talks to the
    // running service.
    ConsoleContext& Context() { return fixture_->Context(); }
    // Runs the service's command-line tool with these arguments to seed records without going
    // through the dialogs. A nonzero status fails the test and prints the tool's output.
    void Ctl(const std::vector<std::string>& arguments);
    // Reads a phone back from the service as it is stored now, independently of any dialog. An
    // empty optional is used to check that a phone was not stored.
    std::optional<PhoneRecord> StoredPhone(const std::string& name);
    std::optional<ZoneRecord> StoredZone(const std::string& name);
    // The phones of a zone as the service lists them, with the assigned ones read from the reply's
    // assigned list.
    DeviceLists Members(const std::string& zone);

    std::unique_ptr<ConsoleFixture> fixture_;
    std::unique_ptr<QWidget> owner_;
};

void PhoneGroupDialogsTest::initTestCase() {
    fixture_ = std::make_unique<ConsoleFixture>();
    // Every test needs the running service, so a fixture that failed to start stops the run with
    // its error.
    QVERIFY2(fixture_->Ready(), fixture_->Error().c_str());
    owner_ = std::make_unique<QWidget>();
    owner_->setGeometry(50, 50, 654, 566);
    owner_->show();
}

void PhoneGroupDialogsTest::init() {
    // Each test starts in authentication mode 0, in which the user and password boxes are hidden.
    // credentialsAreAskedForWithSeparateAuthentication switches to mode 1 for itself only.
    fixture_->Console().Settings().authenticationMode = 0;
}

void PhoneGroupDialogsTest::cleanupTestCase() {
    owner_.reset();
    fixture_.reset();
}

void PhoneGroupDialogsTest::Ctl(const std::vector<std::string>& arguments) {
    const auto result = fixture_->Service().RunCtl(arguments);
    QVERIFY2(result.status == 0, result.output.c_str());
}

std::optional<PhoneRecord> PhoneGroupDialogsTest::StoredPhone(const std::string& name) {
    // The reply must be a DEVICEMANAGER GETCISCOPHONE reply before it is turned into a record.
    return ReadPhoneRecord(
        Reply::Read(Context().Send(GetPhoneCommand(name)), "DEVICEMANAGER", "GETCISCOPHONE"));
}

std::optional<ZoneRecord> PhoneGroupDialogsTest::StoredZone(const std::string& name) {
    return ReadZoneRecord(
        Reply::Read(Context().Send(GetZoneCommand(name)), "DEVICEMANAGER", "GETCISCOZONE"));
}

DeviceLists PhoneGroupDialogsTest::Members(const std::string& zone) {
    return ReadDeviceLists(Reply::Read(Context().Send(ListAvailablePhonesCommand(zone)),
                                       "ZONEMANAGER", "LISTAVAILABLEPHONES"));
}

void PhoneGroupDialogsTest::addPhoneIsStored() {
    // std::nullopt opens the dialog for adding a phone. A name instead opens the stored phone of
    // that name for editing.
    TfrmAddCiscoPhone dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    QCOMPARE(dialog.windowTitle(), QString("Add Cisco UCM Phone"));
    // The service's own authentication server needs no credential: those boxes are hidden.
    QVERIFY(!Field(&dialog, "userEdit")->isVisible());
    // The volume box stays disabled until the phone's own volume is chosen with the radio button.
    QVERIFY(!Field(&dialog, "volumeEdit")->isEnabled());
    SetText(&dialog, "nameEdit", "Lobby");
    SetText(&dialog, "extensionEdit", "101");
    SetText(&dialog, "addressEdit", "127.0.1.5");
    Field<QRadioButton>(&dialog, "phoneVolumeRadio")->click();
    QVERIFY(Field(&dialog, "volumeEdit")->isEnabled());
    SetText(&dialog, "volumeEdit", "40");
    // OK has to pass validation without any message box and then close the dialog as accepted.
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));

    const auto stored = StoredPhone("Lobby");
    QVERIFY(stored);
    QCOMPARE(stored->extension, std::string("101"));
    QCOMPARE(stored->address, std::string("127.0.1.5"));
    QCOMPARE(stored->volume, std::string("40"));
}

void PhoneGroupDialogsTest::phoneWarnings_data() {
    // Each row fills name, extension and address in that order. An empty entry tests a missing
    // value.
    QTest::addColumn<QStringList>("fields");  // name, extension, address
    QTest::addColumn<QString>("volume");      // empty: use the zone volume
    QTest::addColumn<QString>("warning");
    QTest::newRow("name") << QStringList{"", "102", "127.0.1.6"} << ""
                          << "Please enter a name for the phone";
    QTest::newRow("extension") << QStringList{"Desk", "", "127.0.1.6"} << ""
                               << "Please enter an extension number";
    QTest::newRow("address") << QStringList{"Desk", "102", ""} << ""
                             << "Please enter the phone's IP address host and host name";
    // The user cannot type -1 as a volume, even though the stored value for "use the zone volume"
    // is "-1", as editPhoneShowsAndSavesTheStoredValues shows.
    QTest::newRow("volume -1") << QStringList{"Desk", "102", "127.0.1.6"} << "-1"
                               << "Invalid volume level.  Should be number between 0 and 100";
}

void PhoneGroupDialogsTest::phoneWarnings() {
    QFETCH(QStringList, fields);
    QFETCH(QString, volume);
    QFETCH(QString, warning);
    TfrmAddCiscoPhone dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    SetText(&dialog, "nameEdit", fields[0]);
    SetText(&dialog, "extensionEdit", fields[1]);
    SetText(&dialog, "addressEdit", fields[2]);
    if (!volume.isEmpty()) {
        Field<QRadioButton>(&dialog, "phoneVolumeRadio")->click();
        SetText(&dialog, "volumeEdit", volume);
    }
    // Each row leaves exactly one problem, so the single warning read is the one being tested.
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }), warning);
    QVERIFY(dialog.isVisible());
    // A refused dialog stores nothing. All rows use the name "Desk", so this checks each row.
    QVERIFY(!StoredPhone("Desk"));
}

void PhoneGroupDialogsTest::duplicateExtensionKeepsTheDialogOpen() {
    // Seeds a phone with extension 301 through the tool, so the dialog's new phone clashes with it
    // on the extension only.
    Ctl({"DEVICEMANAGER", "ADDCISCOPHONE", "Front", "301", "127.0.1.30", "", "", "-1"});
    TfrmAddCiscoPhone dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    SetText(&dialog, "nameEdit", "Back");
    SetText(&dialog, "extensionEdit", "301");
    SetText(&dialog, "addressEdit", "127.0.1.31");
    // This warning comes from the service rather than from the dialog's own checks. The service's
    // code and text are shown as "Error: code - text", and the dialog stays open for a correction.
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Error: -1572 - Phone with the same extension already exists"));
    QVERIFY(dialog.isVisible());
}

void PhoneGroupDialogsTest::credentialsAreAskedForWithSeparateAuthentication() {
    // Mode 1 is separate authentication, in which the dialog shows the credential boxes and
    // requires them.
    fixture_->Console().Settings().authenticationMode = 1;
    TfrmAddCiscoPhone dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    QVERIFY(Field(&dialog, "userEdit")->isVisible());
    QVERIFY(Field(&dialog, "passwordEdit")->echoMode() == QLineEdit::Password);
    SetText(&dialog, "nameEdit", "Guarded");
    SetText(&dialog, "extensionEdit", "401");
    SetText(&dialog, "addressEdit", "127.0.1.40");
    // User is checked before password, with one warning for each press of OK, so the test fills
    // one box at a time.
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Please enter the user name for the phone"));
    SetText(&dialog, "userEdit", "pager");
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Please enter the password for the phone"));
    SetText(&dialog, "passwordEdit", "s3cret");
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));
    // The password is stored as typed.
    QCOMPARE(StoredPhone("Guarded")->password, std::string("s3cret"));
}

void PhoneGroupDialogsTest::editPhoneShowsAndSavesTheStoredValues() {
    Ctl({"DEVICEMANAGER", "ADDCISCOPHONE", "Office", "501", "127.0.1.50", "", "", "75"});
    // Passing the stored name opens the dialog in edit mode, filled from the service.
    TfrmAddCiscoPhone dialog(Context(), std::string("Office"), owner_.get());
    Open(dialog);
    QCOMPARE(Text(&dialog, "nameEdit"), QString("Office"));
    QCOMPARE(Text(&dialog, "extensionEdit"), QString("501"));
    QCOMPARE(Text(&dialog, "addressEdit"), QString("127.0.1.50"));
    // A stored volume of 75 shows the phone's own volume selected, with the number in its box.
    QVERIFY(Field<QRadioButton>(&dialog, "phoneVolumeRadio")->isChecked());
    QCOMPARE(Text(&dialog, "volumeEdit"), QString("75"));
    SetText(&dialog, "nameEdit", "Office 2");
    SetText(&dialog, "addressEdit", "127.0.1.51");
    // Switching back to the zone volume makes the saved volume "-1".
    Field<QRadioButton>(&dialog, "zoneVolumeRadio")->click();
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));
    // Renaming replaces the record, so the old name is no longer found.
    QVERIFY(!StoredPhone("Office"));
    const auto stored = StoredPhone("Office 2");
    QVERIFY(stored);
    QCOMPARE(stored->address, std::string("127.0.1.51"));
    QCOMPARE(stored->volume, std::string("-1"));
}

void PhoneGroupDialogsTest::phoneTakenOverFromCucmKeepsItsIdentity() {
    // Seeds a phone with this name and extension. Opening it must show its name, extension and
    // address locked, while its volume choice stays open.
    Ctl({"DEVICEMANAGER", "ADDCISCOPHONE", "SEP0001", "AXL", "127.0.1.60", "", "", "-1"});
    TfrmAddCiscoPhone dialog(Context(), std::string("SEP0001"), owner_.get());
    Open(dialog);
    QVERIFY(!Field(&dialog, "nameEdit")->isEnabled());
    QVERIFY(!Field(&dialog, "extensionEdit")->isEnabled());
    QVERIFY(!Field(&dialog, "addressEdit")->isEnabled());
    QVERIFY(Field<QRadioButton>(&dialog, "zoneVolumeRadio")->isChecked());
    QVERIFY(Field<QRadioButton>(&dialog, "phoneVolumeRadio")->isEnabled());
    // reject closes the dialog without saving anything.
    dialog.reject();
}

void PhoneGroupDialogsTest::editOfAPhoneThatIsGoneSaysSoAndCloses() {
    TfrmAddCiscoPhone dialog(Context(), std::string("Gone"), owner_.get());
    // The warning appears while the dialog is first shown, so show itself is the trigger and Open
    // is not called beforehand.
    const QString told = WarningFrom([&] { dialog.show(); });
    QCOMPARE(told, QString("The phone \"Gone\" is not stored any more; it may have been removed "
                           "meanwhile."));
    // The missing record makes the dialog close itself as rejected. ClosedWith waits, because that
    // close may be queued.
    QVERIFY(ClosedWith(dialog, QDialog::Rejected));
    // No status attribute found its way into a box.
    QCOMPARE(Text(&dialog, "extensionEdit"), QString());
}

void PhoneGroupDialogsTest::addGroupIsStored() {
    TfrmAddCiscoZone dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    QCOMPARE(dialog.windowTitle(), QString("Add Cisco UCM Group"));
    // A new group starts with a default multicast address, a default port and the first TTL entry
    // selected.
    QCOMPARE(Text(&dialog, "addressEdit"), QString("225.1.1.3"));
    QCOMPARE(Text(&dialog, "portEdit"), QString("31938"));
    auto* ttl = Field<QComboBox>(&dialog, "ttlCombo");
    QCOMPARE(ttl->count(), 5);
    QCOMPARE(ttl->currentText(), QString("1 - Same Subnet"));
    SetText(&dialog, "nameEdit", "Floor");
    SetText(&dialog, "interfaceEdit", "127.0.0.1");
    // 65535 is accepted; groupWarnings shows that 65536 is refused.
    SetText(&dialog, "portEdit", "65535");
    // Index 2 is saved as 64, so the combo's text and the stored value differ.
    ttl->setCurrentIndex(2);
    SetText(&dialog, "volumeEdit", "80");
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));
    const auto stored = StoredZone("Floor");
    QVERIFY(stored);
    QCOMPARE(stored->port, std::string("65535"));
    QCOMPARE(stored->ttl, std::string("64"));
    QCOMPARE(stored->volume, std::string("80"));
}

void PhoneGroupDialogsTest::groupWarnings() {
    TfrmAddCiscoZone dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    // Group checks run in a fixed order: name, interface, port, then volume. Each press shows only
    // the first failing check, so the test fixes one box per step.
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Please enter a name for the Cisco zone"));
    SetText(&dialog, "nameEdit", "Yard");
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Please enter interface IP.  Normally, PC's IP with .255 at the end, "
                     "192.168.2.255"));
    SetText(&dialog, "interfaceEdit", "127.0.0.1");
    SetText(&dialog, "portEdit", "65536");
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Invalid multicast port.  Should be between 1 and 65535"));
    SetText(&dialog, "portEdit", "31940");
    // A new group's volume box starts empty, so it is the next check to fail once the port is
    // valid.
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }), QString("Please enter a volume level"));
    // Non-numeric text is refused with the range message.
    SetText(&dialog, "volumeEdit", "half");
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Invalid volume level.  Should be between 0 and 100"));
    QVERIFY(dialog.isVisible());
    QVERIFY(!StoredZone("Yard"));
}

void PhoneGroupDialogsTest::groupWithAnUnlistedTtlIsSavedWithTheFirstEntry() {
    // TTL 16 is not among the combo's five entries.
    Ctl({"DEVICEMANAGER", "ADDCISCOZONE", "Dock", "225.1.1.9", "31950", "127.0.0.1", "16", "30"});
    TfrmAddCiscoZone dialog(Context(), std::string("Dock"), owner_.get());
    Open(dialog);
    QCOMPARE(Text(&dialog, "nameEdit"), QString("Dock"));
    QCOMPARE(Text(&dialog, "addressEdit"), QString("225.1.1.9"));
    QCOMPARE(Text(&dialog, "portEdit"), QString("31950"));
    QCOMPARE(Text(&dialog, "volumeEdit"), QString("30"));
    // A stored TTL that is not in the list falls back to the first entry, so saving unchanged
    // writes "1".
    QCOMPARE(Field<QComboBox>(&dialog, "ttlCombo")->currentIndex(), 0);
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));
    QCOMPARE(StoredZone("Dock")->ttl, std::string("1"));
}

void PhoneGroupDialogsTest::editOfAGroupThatIsGoneSaysSoAndCloses() {
    TfrmAddCiscoZone dialog(Context(), std::string("Nowhere"), owner_.get());
    QCOMPARE(WarningFrom([&] { dialog.show(); }),
             QString("The group \"Nowhere\" is not stored any more; it may have been removed "
                     "meanwhile."));
    QVERIFY(ClosedWith(dialog, QDialog::Rejected));
    // The dialog keeps its defaults, because nothing was loaded for the missing group.
    QCOMPARE(Text(&dialog, "addressEdit"), QString("225.1.1.3"));
}

void PhoneGroupDialogsTest::assignPhonesToAGroup() {
    // Seeds an empty group. The phones stored by the earlier tests in this class supply the
    // available list.
    Ctl({"DEVICEMANAGER", "ADDCISCOZONE", "Hall", "225.1.1.10", "31960", "127.0.0.1", "1", "50"});
    {
        // The group name is passed as a plain string, so this dialog always opens an existing
        // group.
        TfrmAssignCiscoZone dialog(Context(), "Hall", owner_.get());
        Open(dialog);
        QCOMPARE(dialog.windowTitle(), QString("Assign Phones To Zone"));
        auto* available = Field<QListWidget>(&dialog, "availableList");
        auto* assigned = Field<QListWidget>(&dialog, "assignedList");
        QCOMPARE(assigned->count(), 0);
        QVERIFY(!Field<QPushButton>(&dialog, "removeButton")->isEnabled());
        QVERIFY(available->count() >= 2);
        // sorted, first one selected
        QCOMPARE(available->currentRow(), 0);
        const QString first = available->item(0)->text();
        // Each add moves the selected available phone over, and the next phone becomes row 0. Two
        // clicks therefore take the first two phones.
        Field<QPushButton>(&dialog, "addButton")->click();
        const QString second = available->item(0)->text();
        Field<QPushButton>(&dialog, "addButton")->click();
        QCOMPARE(assigned->count(), 2);
        // datachanged reports that phones were moved since the dialog opened.
        QVERIFY(dialog.datachanged());
        QVERIFY(Field<QPushButton>(&dialog, "removeButton")->isEnabled());
        Field<QPushButton>(&dialog, "removeButton")->click();  // the first of the group goes back
        QCOMPARE(assigned->count(), 1);
        PressOk(&dialog);
        QVERIFY(ClosedWith(dialog, QDialog::Accepted));
        const DeviceLists members = Members("Hall");
        QVERIFY(members.assigned);
        QCOMPARE(members.assigned->size(), std::size_t(1));
        const QString kept = QString::fromStdString(members.assigned->front());
        // Which phone stays depends on which assigned entry the remove acted on, so either one is
        // accepted.
        QVERIFY(kept == first || kept == second);
    }
    {
        // OK without a move sends the group's phones again, which keeps them.
        TfrmAssignCiscoZone dialog(Context(), "Hall", owner_.get());
        Open(dialog);
        // The single assignment saved by the first dialog is shown again when the group is
        // reopened.
        QCOMPARE(Field<QListWidget>(&dialog, "assignedList")->count(), 1);
        PressOk(&dialog);
        QVERIFY(ClosedWith(dialog, QDialog::Accepted));
        // Membership stays at one, so an unchanged OK resends the same phones rather than clearing
        // them.
        QCOMPARE(Members("Hall").assigned->size(), std::size_t(1));
    }
}

QTEST_MAIN(PhoneGroupDialogsTest)
#include "phonegroupdialogs_test.moc"
