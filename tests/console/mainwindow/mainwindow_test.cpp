// The main window against a real zentranasvc: its grids filled from the service, the SIP grids
// following the service's notifications, the validation warnings, the option areas and the
// delete buttons.

#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>

#include "console/client/replyreader.h"
#include "console/mainwindow/devicecommand.h"
#include "tests/console/mainwindow/mainwindowharness.h"

using namespace zentrana::console;
using namespace zentrana::console::test;

namespace {

// The SIP extensions of these tests register nowhere: their server is a closed loopback port.
const std::vector<std::string> kLocalExtension{"DEVICEMANAGER",
                                               "ADDLOCALSIPEXTENSION",
                                               "7001",
                                               "secret",
                                               "False",
                                               "127.0.0.1",
                                               "9",
                                               "35091",
                                               "",
                                               "False",
                                               ""};

// Flattens the menu bar into one list: each top-level title followed by its items, each item
// indented by two spaces, so one comparison checks both the order and the nesting.
QStringList MenuTexts(MainWindow* window) {
    QStringList texts;
    for (QAction* menu : window->menuBar()->actions()) {
        texts << menu->text();
        for (QAction* item : menu->menu()->actions()) {
            texts << "  " + item->text();
        }
    }
    return texts;
}

// Attribute position of the GETCONFIGSETTINGS reply's REPLY element.
std::string ConfigValue(ConsoleContext& context, std::size_t position) {
    // Asks the service rather than reading context.settings, so a check proves what the service
    // stored and not what the console cached; Reply::Read is given the object and command names of
    // this request.
    const std::string text = context.Send(
        "<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND "
        "NAME=\"GETCONFIGSETTINGS\"></QXCOMMAND></QXAPPCLIENT>");
    return Reply::Attribute(Reply::Read(text, "MAIN", "GETCONFIGSETTINGS").Payload(), position);
}

}  // namespace

// Each slot builds its own MainWindowHarness, so every test starts with a fresh service and
// console and inherits no records from an earlier one.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void gridsShowTheServiceRecords();
    void emptyListsShowOneEmptyRowAndDisableTheirButtons();
    void sipGridsFollowTheServiceNotifications();
    void validationWarnings_data();
    void validationWarnings();
    void authenticationApplySendsModeAndPort();
    void sipApplyKeepsValuesOnlyWhenTheServiceTakesThem();
    void axlApplyKeepsTheValues();
    void deleteButtonsAskFirst();
};

// Records are added through zentranactl before OpenWindow, so the grids must get them from the
// window's first-show load and not from a notification.
void MainWindowTest::gridsShowTheServiceRecords() {
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOPHONE", "Lobby", "2001", "127.0.1.11", "", "", "-1"}));
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOPHONE", "Desk", "2002", "127.0.1.12", "", "", "40"}));
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOZONE", "Floor", "239.1.1.1", "5004", "127.0.0.1", "1", "50"}));
    QVERIFY(harness.Ctl({"DEVICEMANAGER", "ADDALLOWEDSIPEXTENSION", "3001"}));
    QVERIFY(harness.Ctl(kLocalExtension));

    MainWindow* window = harness.OpenWindow();
    QVERIFY(window != nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("Zentrana UCM"));
    QCOMPARE(MenuTexts(window),
             (QStringList{"File", "  Exit", "Options", "  View Log Folder", "Help", "  Contents...",
                          "  Show Introduction Window", "  About Zentrana..."}));

    auto* phones = harness.Grid("grdCiscoPhone");
    QCOMPARE(phones->horizontalHeaderItem(2)->text(), QStringLiteral("IP/Host Name"));
    // Desk comes before Lobby, the reverse of the order they were added in; each column is
    // compared in that order, so the rows must also stay aligned across columns.
    QCOMPARE(Column(phones, 0), (QStringList{"Desk", "Lobby"}));
    QCOMPARE(Column(phones, 1), (QStringList{"2002", "2001"}));
    QCOMPARE(Column(phones, 2), (QStringList{"127.0.1.12", "127.0.1.11"}));
    QVERIFY(harness.Button("btnEditPhone")->isEnabled());
    QVERIFY(harness.Button("btnDeletePhone")->isEnabled());
    QVERIFY(harness.Button("btnMultipleCM")->isHidden());
    SaveScreenshot(window, QStringLiteral("mainwindow-phones"));

    // Grids on other pages are checked only after ChooseSideBarItem, because isVisible is true
    // only for the page that is shown; row 1 is the groups page, row 2 the SIP page.
    ChooseSideBarItem(window, 1);
    auto* groups = harness.Grid("grdCiscoZone");
    QVERIFY(groups->isVisible());
    QCOMPARE(Column(groups, 0), QStringList{"Floor"});
    QCOMPARE(Column(groups, 1), QStringList{"239.1.1.1"});
    QCOMPARE(Column(groups, 2), QStringList{"5004"});
    QVERIFY(harness.Button("btnPlayFile")->isEnabled());
    SaveScreenshot(window, QStringLiteral("mainwindow-groups"));

    ChooseSideBarItem(window, 2);
    QVERIFY(harness.Grid("LocalSIPExtensionGrid")->isVisible());
    QCOMPARE(Column(harness.Grid("LocalSIPExtensionGrid"), 0), QStringList{"7001"});
    QCOMPARE(Column(harness.Grid("AllowedSipExtensionGrid"), 0), QStringList{"3001"});
    QVERIFY(harness.Button("btnEditAllowed")->isEnabled());
    QVERIFY(harness.Button("btnDeleteLocalSIP")->isEnabled());
    SaveScreenshot(window, QStringLiteral("mainwindow-sip"));
}

// With no records, every grid shows one row whose first cell is empty (Column turns a missing item
// into an empty string). Every button that acts on a selected row is disabled, while btnAddGroup,
// which needs no selection, stays enabled.
void MainWindowTest::emptyListsShowOneEmptyRowAndDisableTheirButtons() {
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.OpenWindow() != nullptr);

    // Pairs each grid with the buttons that depend on it; the zone grid also governs the test-file
    // buttons, and teCiscoZoneTestFile is checked separately below.
    const std::vector<std::pair<const char*, std::vector<const char*>>> lists{
        {"grdCiscoPhone", {"btnEditPhone", "btnDeletePhone"}},
        {"grdCiscoZone",
         {"btnEditGroup", "btnDeleteGroup", "btnAssignPhones", "btnPlayFile", "btnBrowse",
          "btnStopFile"}},
        {"LocalSIPExtensionGrid", {"btnEditLocalSIP", "btnDeleteLocalSIP"}},
        {"AllowedSipExtensionGrid", {"btnEditAllowed", "btnDeleteAllowed"}}};
    for (const auto& [grid, buttons] : lists) {
        QCOMPARE(harness.Grid(grid)->rowCount(), 1);
        QCOMPARE(Column(harness.Grid(grid), 0), QStringList{QString()});
        for (const char* button : buttons) {
            // The button name is the failure message, so a failing run says which button was left
            // enabled.
            QVERIFY2(!harness.Button(button)->isEnabled(), button);
        }
    }
    QVERIFY(!harness.Find<QLineEdit>("teCiscoZoneTestFile")->isEnabled());
    QVERIFY(harness.Button("btnAddGroup")->isEnabled());
}

// The window is opened on an empty service, so every row that appears here comes from a
// notification sent while the window is open.
void MainWindowTest::sipGridsFollowTheServiceNotifications() {
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    MainWindow* window = harness.OpenWindow();
    QVERIFY(window != nullptr);
    auto& context = harness.Context();
    auto* allowed = harness.Grid("AllowedSipExtensionGrid");

    // Sent as the allowed-extension dialog sends it: the window rebuilds nothing itself, the
    // service's notification does.
    context.Send(DeviceManagerCommand("ADDALLOWEDSIPEXTENSION", {{"SIPExtension", "3001"}}));
    // QTRY waits because the grid changes only when the notification arrives, which happens
    // asynchronously; kWaitMs caps the wait at 10000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(Column(allowed, 0), QStringList{"3001"}, kWaitMs);
    QVERIFY(harness.Button("btnDeleteAllowed")->isEnabled());

    // Drops the object and command names from kLocalExtension: 11 elements become 9, so add[0] is
    // "7001" and add[8] is the last one, and each index is paired with its field name below.
    std::vector<std::string> add(kLocalExtension.begin() + 2, kLocalExtension.end());
    context.Send(DeviceManagerCommand("ADDLOCALSIPEXTENSION", {{"SIPExtension", add[0]},
                                                               {"SIPPassword", add[1]},
                                                               {"UseDefaultServer", add[2]},
                                                               {"SIPServerIP", add[3]},
                                                               {"SIPServerPort", add[4]},
                                                               {"SIPLocalPort", add[5]},
                                                               {"SIPZoneName", add[6]},
                                                               {"PLAYCONNECTSOUNDFILE", add[7]},
                                                               {"CONNECTSOUNDFILE", add[8]}}));
    QTRY_COMPARE_WITH_TIMEOUT(Column(harness.Grid("LocalSIPExtensionGrid"), 0), QStringList{"7001"},
                              kWaitMs);

    // "Delete" asks, sends, and leaves the grid to the notification.
    ChooseSideBarItem(window, 2);
    // AnswerMessageBox answers Ok by default, so the deletion goes ahead and the returned text is
    // the question that was asked.
    const QString question = AnswerMessageBox([&] { harness.Button("btnDeleteAllowed")->click(); });
    QCOMPARE(
        question,
        QStringLiteral("Are you sure you would like to remove the selected allowed extension?"));
    QTRY_COMPARE_WITH_TIMEOUT(Column(allowed, 0), QStringList{QString()}, kWaitMs);
    QVERIFY(!harness.Button("btnDeleteAllowed")->isEnabled());

    // A late DEVICEMANAGER reply is thrown away by the timer; another object's stays queued.
    auto& queue = context.client.qxlist();
    // Both replies go straight into the client's queue, as if they had arrived after nothing was
    // waiting for them any more.
    queue.Add({"MAIN", "PINGSERVER", "late main reply"});
    queue.Add({"DEVICEMANAGER", "LISTCISCOPHONES", "late device reply"});
    // The count falls from 2 to 1 once the timer has dropped the DEVICEMANAGER reply.
    QTRY_COMPARE_WITH_TIMEOUT(queue.Count(), std::size_t{1}, kWaitMs);
    // The one reply left must be the MAIN one, which proves the timer removed only the other
    // object's reply.
    QCOMPARE(QString::fromStdString(queue.TakeOldest()->xmlstring),
             QStringLiteral("late main reply"));
}

// Each row names an edit, the text typed into it, the button then clicked and the exact message
// box text expected.
void MainWindowTest::validationWarnings_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("warning");
    const QString portNumber =
        QStringLiteral("Invalid port number. Port should be a number value.");
    const QString portRange =
        QStringLiteral("Invalid port number. Port number should be between 1 and 65536.");

    QTest::newRow("authentication port with letters") << "teAuthPort"
                                                      << "80a"
                                                      << "btnPhoneAuthentication" << portNumber;
    QTest::newRow("authentication port 0") << "teAuthPort"
                                           << "0"
                                           << "btnPhoneAuthentication" << portRange;
    QTest::newRow("authentication port 65537") << "teAuthPort"
                                               << "65537"
                                               << "btnPhoneAuthentication" << portRange;
    QTest::newRow("SIP port with letters") << "teSIPServerPort"
                                           << "five"
                                           << "btnApplySIPSettings" << portNumber;
    QTest::newRow("SIP port 0") << "teSIPServerPort"
                                << "0"
                                << "btnApplySIPSettings" << portRange;
    QTest::newRow("SIP server blank") << "teSIPServerIP"
                                      << ""
                                      << "btnApplySIPSettings"
                                      << "Invalid SIP server IP/hostname. Can not be blank.";
    QTest::newRow("AXL port empty") << "teCiscoAXLPort"
                                    << ""
                                    << "btnManagePhones"
                                    << "Invalid AXL port. Port should be a number value.";
    // No zone is selected in this row either, yet the file warning is expected, so Play checks the
    // file before the zone.
    QTest::newRow("play without a file") << "teCiscoZoneTestFile"
                                         << ""
                                         << "btnPlayFile"
                                         << "Please select an audio file";
    QTest::newRow("play without a group") << "teCiscoZoneTestFile"
                                          << "/tmp/tone.wav"
                                          << "btnPlayFile"
                                          << "Please create a Cisco zone";
    // The file is empty here, yet the zone warning is expected, so Stop checks only the zone.
    QTest::newRow("stop without a group") << "teCiscoZoneTestFile"
                                          << ""
                                          << "btnStopFile"
                                          << "Please create a Cisco zone";
}

// A zone is added first, so "Please create a Cisco zone" has to come from the cleared selection
// and not from an empty grid.
void MainWindowTest::validationWarnings() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(QString, warning);
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOZONE", "Floor", "239.1.1.1", "5004", "127.0.0.1", "1", "50"}));
    QVERIFY(harness.OpenWindow() != nullptr);
    auto& settings = harness.Context().settings;
    // A copy taken before the click; the comparisons after it show that the refused input changed
    // none of these settings.
    const auto before = settings;

    // A group exists but none is selected.
    harness.Grid("grdCiscoZone")->setCurrentCell(-1, -1);
    // Find takes a const char*, so the QString column is converted with toLatin1 for the lookup.
    harness.Find<QLineEdit>(edit.toLatin1().constData())->setText(text);
    const QString shown =
        AnswerMessageBox([&] { harness.Button(button.toLatin1().constData())->click(); });
    QCOMPARE(shown, warning);
    // Nothing was sent, so nothing the service would have confirmed was kept.
    QCOMPARE(settings.authenticationPort, before.authenticationPort);
    QCOMPARE(settings.sipServerPort, before.sipServerPort);
    QCOMPARE(settings.sipAllowAllExt, before.sipAllowAllExt);
    QCOMPARE(settings.ciscoAxlPort, before.ciscoAxlPort);
}

// Covers both authentication modes: the port typed into the edit is applied in the first mode, and
// 8104 is sent in the separate-server mode.
void MainWindowTest::authenticationApplySendsModeAndPort() {
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.OpenWindow() != nullptr);
    auto& context = harness.Context();
    auto* port = harness.Find<QLineEdit>("teAuthPort");
    // The start-up value: the service reports 0 for its default port.
    QCOMPARE(port->text(), QStringLiteral("8104"));

    port->setText(QStringLiteral("18104"));
    // An empty string means no message box opened, so the apply went through without a warning.
    QCOMPARE(AnswerMessageBox([&] { harness.Button("btnPhoneAuthentication")->click(); }),
             QString());
    QCOMPARE(context.settings.authenticationMode, 0);
    QCOMPARE(context.settings.authenticationPort, 18104);
    // Position 14 of the service's settings now holds the typed port, so the change reached the
    // service and not only the console.
    QCOMPARE(ConfigValue(context, 14), std::string("18104"));

    // A separate server: the service is told 8104 whatever the edit holds, and the edit keeps it.
    harness.Find<QRadioButton>("rbUseSeparateServer")->click();
    // The separate-server choice disables the port edit; the text is still set through code to
    // show that its content is ignored.
    QVERIFY(!port->isEnabled());
    port->setText(QStringLiteral("9000"));
    harness.Button("btnPhoneAuthentication")->click();
    // Position 13 reads 1 after the separate-server choice, matching the authenticationMode of 1
    // kept by the console.
    QCOMPARE(ConfigValue(context, 13), std::string("1"));
    QCOMPARE(ConfigValue(context, 14), std::string("8104"));
    QCOMPARE(context.settings.authenticationMode, 1);
    QCOMPARE(context.settings.authenticationPort, 8104);
    QCOMPARE(port->text(), QStringLiteral("9000"));
}

void MainWindowTest::sipApplyKeepsValuesOnlyWhenTheServiceTakesThem() {
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.OpenWindow() != nullptr);
    auto& context = harness.Context();
    harness.Find<QLineEdit>("teSIPServerIP")->setText(QStringLiteral("127.0.0.1"));
    harness.Find<QCheckBox>("cbSIPAllowAllExt")->setChecked(true);

    // The console lets 65536 through; the service refuses it, and its error is shown.
    harness.Find<QLineEdit>("teSIPServerPort")->setText(QStringLiteral("65536"));
    QCOMPARE(AnswerMessageBox([&] { harness.Button("btnApplySIPSettings")->click(); }),
             QStringLiteral("Error: -2003 - WARNING: Invalid server port"));
    // After the refusal the allow-all flag is kept, but the server IP and port stay at their start
    // values ("" and 5060).
    QVERIFY(context.settings.sipAllowAllExt);
    QCOMPARE(context.settings.sipServerIp, std::string());
    QCOMPARE(context.settings.sipServerPort, 5060);

    harness.Find<QLineEdit>("teSIPServerPort")->setText(QStringLiteral("5070"));
    // The same apply with port 5070 opens no box, and only then are the IP and port kept in the
    // console and found in the service's settings.
    QCOMPARE(AnswerMessageBox([&] { harness.Button("btnApplySIPSettings")->click(); }), QString());
    QCOMPARE(context.settings.sipServerIp, std::string("127.0.0.1"));
    QCOMPARE(context.settings.sipServerPort, 5070);
    QCOMPARE(ConfigValue(context, 7), std::string("127.0.0.1"));
    QCOMPARE(ConfigValue(context, 8), std::string("5070"));
    QCOMPARE(ConfigValue(context, 19), std::string("-1"));
}

void MainWindowTest::axlApplyKeepsTheValues() {
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.OpenWindow() != nullptr);
    auto& context = harness.Context();
    auto* managePhones = harness.Button("btnCiscoAXLManagePhones");
    // Manage Phones stays disabled until AXL settings have been applied.
    QVERIFY(!managePhones->isEnabled());

    // A closed loopback port: the discovery thread's attempts fail at once.
    harness.Find<QLineEdit>("teCiscoAXLIP")->setText(QStringLiteral("127.0.0.1"));
    harness.Find<QLineEdit>("teCiscoAXLPort")->setText(QStringLiteral("9"));
    harness.Find<QLineEdit>("teCiscoAXLUser")->setText(QStringLiteral("axladmin"));
    // The password holds & and ", characters that are special in the XML requests, and it is read
    // back unchanged at position 18.
    harness.Find<QLineEdit>("teCiscoAXLPassword")->setText(QStringLiteral("p&ss\"word"));
    QCOMPARE(AnswerMessageBox([&] { harness.Button("btnManagePhones")->click(); }), QString());

    // A successful apply enables Manage Phones, even though the AXL server at the closed port
    // cannot be reached.
    QVERIFY(managePhones->isEnabled());
    QCOMPARE(context.settings.ciscoAxlIp, std::string("127.0.0.1"));
    QCOMPARE(context.settings.ciscoAxlPort, 9);
    QCOMPARE(context.settings.ciscoAxlUser, std::string("axladmin"));
    QCOMPARE(context.settings.ciscoAxlPassword, std::string("p&ss\"word"));
    QCOMPARE(ConfigValue(context, 16), std::string("9"));
    QCOMPARE(ConfigValue(context, 18), std::string("p&ss\"word"));
}

// Phones and zones are added through zentranactl, so both delete buttons start enabled with a
// selected row.
void MainWindowTest::deleteButtonsAskFirst() {
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOPHONE", "Lobby", "2001", "127.0.1.11", "", "", "-1"}));
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOZONE", "Floor", "239.1.1.1", "5004", "127.0.0.1", "1", "50"}));
    MainWindow* window = harness.OpenWindow();
    QVERIFY(window != nullptr);
    auto* phones = harness.Grid("grdCiscoPhone");

    // Answering Cancel still returns the question text, so the test checks that the question was
    // asked and also that nothing was deleted.
    QCOMPARE(
        AnswerMessageBox([&] { harness.Button("btnDeletePhone")->click(); }, QMessageBox::Cancel),
        QStringLiteral("Are you sure you would like to remove the selected phone?"));
    // Reloads from the service before checking, so Lobby still being listed proves the service
    // kept it, not just that the grid was left alone.
    window->LoadCiscoPhoneGrid();
    QCOMPARE(Column(phones, 0), QStringList{"Lobby"});

    // Answered with Ok; the grid is checked at once, without QTRY, so this delete must update the
    // grid before the click returns.
    AnswerMessageBox([&] { harness.Button("btnDeletePhone")->click(); });
    QCOMPARE(Column(phones, 0), QStringList{QString()});
    QVERIFY(!harness.Button("btnDeletePhone")->isEnabled());

    // The zone delete asks and empties its grid in the same way, checked on the groups page.
    ChooseSideBarItem(window, 1);
    QCOMPARE(AnswerMessageBox([&] { harness.Button("btnDeleteGroup")->click(); }),
             QStringLiteral("Are you sure you would like to remove the selected zone?"));
    QCOMPARE(Column(harness.Grid("grdCiscoZone"), 0), QStringList{QString()});
}

// QTEST_MAIN creates the application object the widgets need and runs each private slot in turn.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
