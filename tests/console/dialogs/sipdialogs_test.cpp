// The local SIP extension and allowed-extension dialogs against a real zentranasvc.

#include <QComboBox>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "console/client/replyreader.h"
#include "console/dialogs/addlocalsipextension.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/dialogreplies.h"
#include "console/dialogs/frmaddallowedextension.h"
#include "tests/console/dialogs/dialogdriver.h"
#include "tests/console/support/consolefixture.h"

using namespace zentrana::console;
using namespace zentrana::console::test;

// The slots share one service and run in declaration order, and each builds on what the earlier
// ones stored. 7001 is added on port 5091, then 7002 on 5092. Later slots edit 7001, rename 7002
// to 7003, and expect 7001 to be refused as a duplicate.
class SipDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void firstExtensionIsOfferedPort5091AndStored();
    void nextExtensionIsOfferedTheNextPort();
    void editShowsTheDefaultServerGreyedOut();
    void editOfAnotherServerAndGroupSendsThemBack();
    void localWarnings();
    void editOfAnExtensionThatIsGoneSaysSoAndCloses();
    void allowedExtensionAddEditAndRefusal();
    void cleanupTestCase();

  private:
    ConsoleContext& Context() { return fixture_->Context(); }
    // Asks the service for one extension and returns nullopt when the reply is an error. That lets
    // tests prove a record is gone with a plain boolean check.
    std::optional<LocalSipRecord> StoredLocal(const std::string& extension);
    // Fetches the whole allowed list and searches its raw text for EXTENSION="x" with the closing
    // quote included. So "2001" matches EXTENSION="2001" but not EXTENSION="20010".
    bool AllowedStored(const std::string& extension);

    std::unique_ptr<ConsoleFixture> fixture_;
    std::unique_ptr<QWidget> owner_;
};

void SipDialogsTest::initTestCase() {
    fixture_ = std::make_unique<ConsoleFixture>();
    QVERIFY2(fixture_->Ready(), fixture_->Error().c_str());
    owner_ = std::make_unique<QWidget>();
    owner_->setGeometry(50, 50, 654, 566);
    // Shown before any dialog opens, because several checks below depend on field visibility.
    owner_->show();
    // A group to map extensions to; no SIP server is needed for storing extensions.
    const auto result = fixture_->Service().RunCtl(
        {"DEVICEMANAGER", "ADDCISCOZONE", "Floor", "225.1.1.3", "31938", "127.0.0.1", "1", "50"});
    QVERIFY2(result.status == 0, result.output.c_str());
    // Set once here, after the group exists and before the first dialog is built.
    fixture_->Console().Settings().sipServerIp = "127.0.0.1";
}

void SipDialogsTest::cleanupTestCase() {
    owner_.reset();
    fixture_.reset();
}

std::optional<LocalSipRecord> SipDialogsTest::StoredLocal(const std::string& extension) {
    const Reply reply = Reply::Read(Context().Send(GetLocalSipCommand(extension)), "DEVICEMANAGER",
                                    "GETLOCALSIPEXTENSION");
    // Any error reply counts as absence, whatever its code.
    if (reply.IsError()) {
        return std::nullopt;
    }
    return ReadLocalSipRecord(reply);
}

bool SipDialogsTest::AllowedStored(const std::string& extension) {
    const std::string reply = Context().Send(
        "<QXAPPCLIENT><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND "
        "NAME=\"LISTALLOWEDSIPEXTENSIONS\"></QXCOMMAND></QXAPPCLIENT>");
    return reply.find("EXTENSION=\"" + extension + "\"") != std::string::npos;
}

// Runs first, with no local extension stored yet. The dialog offers 5091, and the group combo
// holds a blank entry at index 0 followed by Floor.
void SipDialogsTest::firstExtensionIsOfferedPort5091AndStored() {
    TfrmAddLocalSIPExtension dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    QCOMPARE(dialog.windowTitle(), QString("Add Local SIP Extension"));
    QCOMPARE(Text(&dialog, "localPortEdit"), QString("5091"));
    auto* groups = Field<QComboBox>(&dialog, "zoneCombo");
    QCOMPARE(groups->count(), 2);
    QCOMPARE(groups->itemText(0), QString());
    QCOMPARE(groups->itemText(1), QString("Floor"));
    QCOMPARE(groups->currentIndex(), 0);
    QVERIFY(Field<QRadioButton>(&dialog, "defaultServerRadio")->isChecked());
    QVERIFY(Field(&dialog, "serverEdit")->isEnabled());
    // The dialog is already shown, so this field is hidden by the dialog itself. The record
    // therefore stores playSound as "False".
    QVERIFY(!Field(&dialog, "soundFileEdit")->isVisible());
    SetText(&dialog, "extensionEdit", "7001");
    SetText(&dialog, "passwordEdit", "pw7001");
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));
    const auto stored = StoredLocal("7001");
    QVERIFY(stored);
    QCOMPARE(stored->localPort, std::string("5091"));
    // Leaving the combo on its blank entry stores an empty group name.
    QCOMPARE(stored->zoneName, std::string());
    QCOMPARE(stored->playSound, std::string("False"));
}

// Relies on 7001 already being stored on 5091. With that one extension in place, the dialog offers
// 5092.
void SipDialogsTest::nextExtensionIsOfferedTheNextPort() {
    TfrmAddLocalSIPExtension dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    QCOMPARE(Text(&dialog, "localPortEdit"), QString("5092"));
    SetText(&dialog, "extensionEdit", "7002");
    // Index 1 is Floor; index 0 is the blank entry.
    Field<QComboBox>(&dialog, "zoneCombo")->setCurrentIndex(1);
    Field<QRadioButton>(&dialog, "otherServerRadio")->click();
    SetText(&dialog, "serverEdit", "127.0.0.2");
    SetText(&dialog, "serverPortEdit", "5070");
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));
    const auto stored = StoredLocal("7002");
    QVERIFY(stored);
    QCOMPARE(stored->zoneName, std::string("Floor"));
    QCOMPARE(stored->server, std::string("127.0.0.2"));
    QCOMPARE(stored->serverPort, std::string("5070"));
}

// Reopens 7001 as stored by the first slot. The stored password comes back, masked.
void SipDialogsTest::editShowsTheDefaultServerGreyedOut() {
    TfrmAddLocalSIPExtension dialog(Context(), std::string("7001"), owner_.get());
    Open(dialog);
    QCOMPARE(Text(&dialog, "extensionEdit"), QString("7001"));
    QCOMPARE(Text(&dialog, "passwordEdit"), QString("pw7001"));
    QVERIFY(Field(&dialog, "passwordEdit")->echoMode() == QLineEdit::Password);
    QCOMPARE(Text(&dialog, "localPortEdit"), QString("5091"));
    QVERIFY(Field<QRadioButton>(&dialog, "defaultServerRadio")->isChecked());
    QCOMPARE(Text(&dialog, "serverEdit"), QString());
    QVERIFY(!Field(&dialog, "serverEdit")->isEnabled());
    // With the default server chosen, 5060 is shown but disabled, and the server field is left
    // empty.
    QCOMPARE(Text(&dialog, "serverPortEdit"), QString("5060"));
    QVERIFY(!Field(&dialog, "serverPortEdit")->isEnabled());
    // Choosing another server lets the user type it.
    Field<QRadioButton>(&dialog, "otherServerRadio")->click();
    QVERIFY(Field(&dialog, "serverEdit")->isEnabled());
    // Switches back to the default server before saving, so the record keeps it. The server port
    // is then stored as "0", not the 5060 that was shown.
    Field<QRadioButton>(&dialog, "defaultServerRadio")->click();
    // 65535 is the upper bound that the warning in localWarnings names, and it is accepted.
    SetText(&dialog, "localPortEdit", "65535");
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));
    const auto stored = StoredLocal("7001");
    QVERIFY(stored);
    QCOMPARE(stored->localPort, std::string("65535"));
    QCOMPARE(stored->serverPort, std::string("0"));
}

void SipDialogsTest::editOfAnotherServerAndGroupSendsThemBack() {
    // 7002 was stored with another server and Floor, so the dialog must open with those choices.
    TfrmAddLocalSIPExtension dialog(Context(), std::string("7002"), owner_.get());
    Open(dialog);
    QVERIFY(Field<QRadioButton>(&dialog, "otherServerRadio")->isChecked());
    QCOMPARE(Text(&dialog, "serverEdit"), QString("127.0.0.2"));
    QCOMPARE(Text(&dialog, "serverPortEdit"), QString("5070"));
    QCOMPARE(Field<QComboBox>(&dialog, "zoneCombo")->currentText(), QString("Floor"));
    // Renaming on save replaces the record: 7002 is gone afterwards and 7003 carries its server
    // and group.
    SetText(&dialog, "extensionEdit", "7003");
    QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
    QVERIFY(ClosedWith(dialog, QDialog::Accepted));
    QVERIFY(!StoredLocal("7002"));
    const auto stored = StoredLocal("7003");
    QVERIFY(stored);
    QCOMPARE(stored->zoneName, std::string("Floor"));
    QCOMPARE(stored->server, std::string("127.0.0.2"));
}

// Each press fails on the first problem still left, so the fields are fixed one at a time in this
// order: extension, other server, server port 70000, then local port 0.
void SipDialogsTest::localWarnings() {
    TfrmAddLocalSIPExtension dialog(Context(), std::nullopt, owner_.get());
    Open(dialog);
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }), QString("Please enter a SIP Extension"));
    SetText(&dialog, "extensionEdit", "7100");
    Field<QRadioButton>(&dialog, "otherServerRadio")->click();
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }), QString("Please enter a SIP Server"));
    SetText(&dialog, "serverEdit", "cucm");
    SetText(&dialog, "serverPortEdit", "70000");
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("SIP server port must be a number between 1 and 65535"));
    SetText(&dialog, "serverPortEdit", "5060");
    SetText(&dialog, "localPortEdit", "0");
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("SIP local port must be a number between 1 and 65535"));
    // A port that another extension already uses is the service's to refuse; an extension that
    // exists is refused with the service's message.
    SetText(&dialog, "localPortEdit", "5099");
    // 7001 already exists from the first slot.
    SetText(&dialog, "extensionEdit", "7001");
    QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
             QString("Error: -1561 - SIP extension already exists"));
    // A refusal from the service leaves the dialog open for a correction.
    QVERIFY(dialog.isVisible());
}

void SipDialogsTest::editOfAnExtensionThatIsGoneSaysSoAndCloses() {
    // 7999 was never stored.
    TfrmAddLocalSIPExtension dialog(Context(), std::string("7999"), owner_.get());
    // The lookup happens on show, so the warning comes out of show() itself rather than out of
    // Open.
    QCOMPARE(WarningFrom([&] { dialog.show(); }), QString("Error: -2071 - Extension not found."));
    QVERIFY(ClosedWith(dialog, QDialog::Rejected));
    // The failed load leaves the fields empty.
    QCOMPARE(Text(&dialog, "passwordEdit"), QString());
}

void SipDialogsTest::allowedExtensionAddEditAndRefusal() {
    {
        // Adds 2001, which the second block then edits.
        TAddAllowedExtension dialog(Context(), std::nullopt, owner_.get());
        Open(dialog);
        QCOMPARE(dialog.windowTitle(), QString("Add Allowed Extension"));
        QCOMPARE(WarningFrom([&] { PressOk(&dialog); }), QString("Please enter a SIP Extension"));
        SetText(&dialog, "extensionEdit", "2001");
        QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
        QVERIFY(ClosedWith(dialog, QDialog::Accepted));
        QVERIFY(AllowedStored("2001"));
    }
    {
        // Unchanged, the service refuses the edit; the dialog stays for a correction.
        TAddAllowedExtension dialog(Context(), std::string("2001"), owner_.get());
        Open(dialog);
        QCOMPARE(dialog.windowTitle(), QString("Edit Allowed Extension"));
        QCOMPARE(Text(&dialog, "extensionEdit"), QString("2001"));
        QCOMPARE(WarningFrom([&] { PressOk(&dialog); }),
                 QString("Error: -1561 - SIP extension already exists"));
        QVERIFY(dialog.isVisible());
        // Renaming to 2002 replaces 2001 rather than adding a second entry.
        SetText(&dialog, "extensionEdit", "2002");
        QVERIFY(NoBoxFrom([&] { PressOk(&dialog); }));
        QVERIFY(ClosedWith(dialog, QDialog::Accepted));
        QVERIFY(AllowedStored("2002"));
        QVERIFY(!AllowedStored("2001"));
    }
}

QTEST_MAIN(SipDialogsTest)
#include "sipdialogs_test.moc"
