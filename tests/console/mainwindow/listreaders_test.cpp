// The readers that turn the service's list replies into grid rows, the notification queue walk,
// the port check and the command builder: plain functions, tested without windows.

#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "console/client/messagelist.h"
#include "console/client/replyreader.h"
#include "console/mainwindow/allowedsiplist.h"
#include "console/mainwindow/devicecommand.h"
#include "console/mainwindow/localsiplist.h"
#include "console/mainwindow/logfolder.h"
#include "console/mainwindow/notificationdispatch.h"
#include "console/mainwindow/phonelist.h"
#include "console/mainwindow/portcheck.h"
#include "console/mainwindow/zonelist.h"

using namespace zentrana::console;

// Registers ListReadOutcome with the meta-type system, which QTest::addColumn requires for it to
// be a data column.
Q_DECLARE_METATYPE(ListReadOutcome)

namespace {

// A reply as the service writes it: the envelope, then the body.
QString ReplyText(const QString& command, const QString& body) {
    // The multi-argument arg fills %1 and %2 in one pass, so any % in the body is never
    // substituted again. The body goes after the closed QXCOMMAND element.
    return QStringLiteral(
               "<QXAPPSERVER><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND NAME=\"%1\">"
               "</QXCOMMAND>%2</QXAPPSERVER>")
        .arg(command, body);
}

Reply ReadReply(const QString& text, std::string_view command) {
    // The object is fixed to DEVICEMANAGER, while each test names the command it expects. Passing
    // the reply of a different command is how a test produces kNotThisReply.
    return Reply::Read(text.toStdString(), "DEVICEMANAGER", command);
}

}  // namespace

// Uses only plain readers and helpers, with no windows. That is why it ends in QTEST_GUILESS_MAIN.
class ListReadersTest : public QObject {
    Q_OBJECT

  private slots:
    // What every list shares: the envelope check, error replies, the count and its items.
    void phoneListOutcomes_data();
    void phoneListOutcomes();
    void phoneAttributesAreReadByPosition();
    void zoneListReadsPortsAsNumbers_data();
    void zoneListReadsPortsAsNumbers();
    void localSipListReadsExtensionAndStatus();
    void allowedListKeepsEmptyExtensionsButTheGridDoesNot();
    void allowedButtonsNeedAFirstExtension_data();
    void allowedButtonsNeedAFirstExtension();

    void notificationWalkTakesOnlyDeviceManagerMessages();
    void notificationWalkOnAnEmptyQueueDoesNothing();

    void portCheck_data();
    void portCheck();
    void deviceCommandCarriesParametersInOrder();
    void logFolderFollowsTheServiceHome();
};

// The count caps how many items are read: 1 with two items yields only Lobby, while 5 with two
// yields both. A count that is not a number or is empty gives kBadCount and no rows. An error
// status gives kErrorReply. No envelope, another command or broken XML gives kNotThisReply.
void ListReadersTest::phoneListOutcomes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<ListReadOutcome>("outcome");
    QTest::addColumn<QStringList>("names");

    const QString two = QStringLiteral(
        "<CLIENT NAME=\"Lobby\" EXTENSION=\"2001\" IPADDRESS=\"10.0.0.5\"/>"
        "<CLIENT NAME=\"Desk\" EXTENSION=\"2002\" IPADDRESS=\"10.0.0.6\"/>");
    QTest::newRow("two phones") << ReplyText("LISTCISCOPHONES", "<COUNT>2</COUNT>" + two)
                                << ListReadOutcome::kRows << QStringList{"Lobby", "Desk"};
    QTest::newRow("no phones") << ReplyText("LISTCISCOPHONES", "<COUNT>0</COUNT>")
                               << ListReadOutcome::kRows << QStringList{};
    QTest::newRow("count beyond the items")
        << ReplyText("LISTCISCOPHONES", "<COUNT>5</COUNT>" + two) << ListReadOutcome::kRows
        << QStringList{"Lobby", "Desk"};
    QTest::newRow("count below the items") << ReplyText("LISTCISCOPHONES", "<COUNT>1</COUNT>" + two)
                                           << ListReadOutcome::kRows << QStringList{"Lobby"};
    QTest::newRow("count not a number") << ReplyText("LISTCISCOPHONES", "<COUNT>two</COUNT>" + two)
                                        << ListReadOutcome::kBadCount << QStringList{};
    QTest::newRow("count empty") << ReplyText("LISTCISCOPHONES", "<COUNT></COUNT>")
                                 << ListReadOutcome::kBadCount << QStringList{};
    QTest::newRow("error status")
        << ReplyText("LISTCISCOPHONES",
                     "<STATUS OSTATUS=\"E\" CODE=\"-2009\" MESSAGE=\"Database error getting Cisco "
                     "phones. See logs.\"></STATUS>")
        << ListReadOutcome::kErrorReply << QStringList{};
    QTest::newRow("no answer in time") << QStringLiteral("<STATUS OSTATUS=\"0\"></STATUS>")
                                       << ListReadOutcome::kNotThisReply << QStringList{};
    QTest::newRow("another command's reply")
        << ReplyText("LISTCISCOZONES", "<COUNT>2</COUNT>" + two) << ListReadOutcome::kNotThisReply
        << QStringList{};
    QTest::newRow("not XML") << QStringLiteral("<QXAPPSERVER><QXOBJECT")
                             << ListReadOutcome::kNotThisReply << QStringList{};
}

void ListReadersTest::phoneListOutcomes() {
    QFETCH(QString, text);
    QFETCH(ListReadOutcome, outcome);
    QFETCH(QStringList, names);
    const auto list = ReadCiscoPhoneList(ReadReply(text, "LISTCISCOPHONES"));
    QCOMPARE(list.outcome, outcome);
    QStringList read;
    // Names are collected in reply order, so the comparison checks their order too.
    for (const auto& phone : list.rows) {
        read << QString::fromStdString(phone.phonename);
    }
    QCOMPARE(read, names);
}

// The attributes are called A, B and C here, yet they fill phonename, phoneextension and phoneip.
// The record's fields are in a different order from the attributes: the first attribute goes to
// the name, the second to the extension and the third to the address.
void ListReadersTest::phoneAttributesAreReadByPosition() {
    // The names of the attributes do not matter; their order does.
    const auto list = ReadCiscoPhoneList(
        ReadReply(ReplyText("LISTCISCOPHONES",
                            "<COUNT>1</COUNT><ROW A=\"Lobby\" B=\"2001\" C=\"10.0.0.5\"/>"),
                  "LISTCISCOPHONES"));
    QCOMPARE(list.outcome, ListReadOutcome::kRows);
    QCOMPARE(list.rows.size(), std::size_t{1});
    QVERIFY(
        (list.rows[0] ==
         TCiscoPhoneRecord{.phonename = "Lobby", .phoneip = "10.0.0.5", .phoneextension = "2001"}));
}

// "5004" is read as the number 5004. Both "50x4" and a missing attribute give kBadItem.
void ListReadersTest::zoneListReadsPortsAsNumbers_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<ListReadOutcome>("outcome");
    QTest::addColumn<int>("read");
    QTest::newRow("a port") << QStringLiteral("5004") << ListReadOutcome::kRows << 5004;
    QTest::newRow("not a number") << QStringLiteral("50x4") << ListReadOutcome::kBadItem << 0;
    QTest::newRow("missing") << QString() << ListReadOutcome::kBadItem << 0;
}

void ListReadersTest::zoneListReadsPortsAsNumbers() {
    QFETCH(QString, port);
    QFETCH(ListReadOutcome, outcome);
    QFETCH(int, read);
    // Only a null QString leaves the attribute out. An empty but non-null string would still write
    // MULTICASTPORT="".
    const QString item =
        port.isNull()
            ? QStringLiteral("<CLIENT ZONENAME=\"Floor\" MULTICASTADDRESS=\"239.1.1.1\"/>")
            : QStringLiteral(
                  "<CLIENT ZONENAME=\"Floor\" MULTICASTADDRESS=\"239.1.1.1\" "
                  "MULTICASTPORT=\"%1\"/>")
                  .arg(port);
    const auto list = ReadCiscoZoneList(
        ReadReply(ReplyText("LISTCISCOZONES", "<COUNT>1</COUNT>" + item), "LISTCISCOZONES"));
    QCOMPARE(list.outcome, outcome);
    if (outcome == ListReadOutcome::kRows) {
        QCOMPARE(list.rows.size(), std::size_t{1});
        QVERIFY((list.rows[0] == TCiscoZoneRecord{"Floor", "239.1.1.1", read}));
    } else {
        // One bad item empties the whole list, even though the count promised one row.
        QVERIFY(list.rows.empty());
    }
}

void ListReadersTest::localSipListReadsExtensionAndStatus() {
    const auto list = ReadLocalSipExtensionList(ReadReply(
        ReplyText("LISTLOCALSIPEXTENSIONS",
                  "<COUNT>2</COUNT><SIPEXT EXTENSION=\"7001\" STATUS=\"Registered\"></SIPEXT>"
                  "<SIPEXT EXTENSION=\"7002\" STATUS=\"Not Connected\"></SIPEXT>"),
        "LISTLOCALSIPEXTENSIONS"));
    QCOMPARE(list.outcome, ListReadOutcome::kRows);
    const std::vector<TLocalSipExtRecord> expected{{"7001", "Registered"},
                                                   {"7002", "Not Connected"}};
    QVERIFY(list.rows == expected);
}

// The reader keeps an entry whose extension is empty. ShownAllowedExtensions then drops it, so
// three items read become two grid rows.
void ListReadersTest::allowedListKeepsEmptyExtensionsButTheGridDoesNot() {
    const auto list = ReadAllowedSipExtensionList(ReadReply(
        ReplyText("LISTALLOWEDSIPEXTENSIONS",
                  "<COUNT>3</COUNT><ALLOWEDEXT EXTENSION=\"\" ENABLED=\"True\"></ALLOWEDEXT>"
                  "<ALLOWEDEXT EXTENSION=\"3001\" ENABLED=\"True\"></ALLOWEDEXT>"
                  "<ALLOWEDEXT EXTENSION=\"3002\" ENABLED=\"True\"></ALLOWEDEXT>"),
        "LISTALLOWEDSIPEXTENSIONS"));
    QCOMPARE(list.outcome, ListReadOutcome::kRows);
    QVERIFY((list.rows == std::vector<std::string>{"", "3001", "3002"}));
    QVERIFY((ShownAllowedExtensions(list.rows) == std::vector<std::string>{"3001", "3002"}));
}

// Only the first entry counts. {"", "3001"} is not editable, while {"3001", ""} is, despite its
// empty second entry.
void ListReadersTest::allowedButtonsNeedAFirstExtension_data() {
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<bool>("editable");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("first empty") << QStringList{"", "3001"} << false;
    QTest::newRow("first given") << QStringList{"3001", ""} << true;
}

void ListReadersTest::allowedButtonsNeedAFirstExtension() {
    QFETCH(QStringList, extensions);
    QFETCH(bool, editable);
    std::vector<std::string> list;
    for (const auto& extension : extensions) {
        list.push_back(extension.toStdString());
    }
    QCOMPARE(AllowedExtensionsEditable(list), editable);
}

// All three DEVICEMANAGER messages are taken, including the late LISTCISCOPHONES reply.
// SIPEXTENSIONUPDATED together with CISCOAXLUPDATED set the first effect and leave the second
// clear.
void ListReadersTest::notificationWalkTakesOnlyDeviceManagerMessages() {
    TQXMessageList queue;
    queue.Add({"MAIN", "GETCONFIGSETTINGS", "late main reply"});
    queue.Add({"DEVICEMANAGER", "SIPEXTENSIONUPDATED", "notification"});
    queue.Add({"ZONEMANAGER", "LISTAVAILABLEPHONES", "late zone reply"});
    queue.Add({"DEVICEMANAGER", "LISTCISCOPHONES", "late device reply"});
    queue.Add({"DEVICEMANAGER", "CISCOAXLUPDATED", "notification"});
    queue.Add({"MAIN", "GETCONFIGSETTINGS", "second late main reply"});

    QCOMPARE(TakeDeviceManagerMessages(queue), (NotificationEffects{true, false}));

    // The other objects' messages stay, oldest first.
    QCOMPARE(queue.Count(), std::size_t{3});
    QCOMPARE(QString::fromStdString(queue.TakeOldest()->xmlstring), "late main reply");
    QCOMPARE(QString::fromStdString(queue.TakeOldest()->xmlstring), "late zone reply");
    QCOMPARE(QString::fromStdString(queue.TakeOldest()->xmlstring), "second late main reply");

    // Two identical notifications fold into one set flag. The first flag reads false again, so
    // effects are worked out per call rather than carried over.
    queue.Add({"DEVICEMANAGER", "SIPALLOWEDEXTENSIONUPDATED", "notification"});
    queue.Add({"DEVICEMANAGER", "SIPALLOWEDEXTENSIONUPDATED", "notification"});
    QCOMPARE(TakeDeviceManagerMessages(queue), (NotificationEffects{false, true}));
    QCOMPARE(queue.Count(), std::size_t{0});
}

void ListReadersTest::notificationWalkOnAnEmptyQueueDoesNothing() {
    TQXMessageList queue;
    // An empty queue gives default-built effects and still leaves nothing behind.
    QCOMPARE(TakeDeviceManagerMessages(queue), NotificationEffects{});
    QCOMPARE(queue.Count(), std::size_t{0});
}

// The rows pin each boundary. 1 and 65536 pass. 0, 65537 and -5 parse as numbers and get the range
// warning. Letters, empty text and 99999999999, which is too large to parse, get the number
// warning.
void ListReadersTest::portCheck_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");  // 0: refused
    QTest::addColumn<QString>("warning");
    const QString number = QString::fromUtf8(kPortNotNumberWarning.data());
    const QString range = QString::fromUtf8(kPortOutOfRangeWarning.data());
    QTest::newRow("usual") << "5060" << 5060 << QString();
    QTest::newRow("lowest") << "1" << 1 << QString();
    QTest::newRow("65536 is let through") << "65536" << 65536 << QString();
    QTest::newRow("zero") << "0" << 0 << range;
    QTest::newRow("65537") << "65537" << 0 << range;
    QTest::newRow("negative") << "-5" << 0 << range;
    QTest::newRow("letters") << "50a0" << 0 << number;
    QTest::newRow("empty") << "" << 0 << number;
    QTest::newRow("too large for a number") << "99999999999" << 0 << number;
}

void ListReadersTest::portCheck() {
    QFETCH(QString, text);
    QFETCH(int, port);
    QFETCH(QString, warning);
    const auto checked = CheckPortText(text.toStdString());
    // value_or(0) maps a refused port to 0, so a single column covers both the accepted port and
    // the refusal.
    QCOMPARE(checked.port.value_or(0), port);
    QCOMPARE(QString::fromStdString(checked.warning), warning);
}

// Parameters come out in the order given. Quotes and ampersands in values become &quot; and &amp;,
// while the slashes in the path stay as they are.
void ListReadersTest::deviceCommandCarriesParametersInOrder() {
    const std::string text = DeviceManagerCommand(
        "TESTCISCOZONE", {{"ZONENAME", "Floor \"A\" & B"}, {"AUDIOFILE", "/tmp/tone.wav"}});
    QCOMPARE(QString::fromStdString(text),
             QStringLiteral("<QXAPPCLIENT><QXOBJECTCOUNT NAME=\"DEVICEMANAGER\"/>"
                            "<QXCOMMAND NAME=\"TESTCISCOZONE\"/>"
                            "<PARAMETERS ZONENAME=\"Floor &quot;A&quot; &amp; B\" "
                            "AUDIOFILE=\"/tmp/tone.wav\"/></QXAPPCLIENT>"));
}

void ListReadersTest::logFolderFollowsTheServiceHome() {
    // A null or empty second argument falls back to the first path plus logs. Otherwise the second
    // path is used plus logs. The trailing slash on the first path still yields a single
    // separator.
    QCOMPARE(QString::fromStdString(ServiceLogFolder("/opt/zentrana/bin/", nullptr).string()),
             QStringLiteral("/opt/zentrana/bin/logs"));
    QCOMPARE(QString::fromStdString(ServiceLogFolder("/opt/zentrana/bin/", "").string()),
             QStringLiteral("/opt/zentrana/bin/logs"));
    QCOMPARE(QString::fromStdString(
                 ServiceLogFolder("/opt/zentrana/bin/", "/var/lib/zentrana").string()),
             QStringLiteral("/var/lib/zentrana/logs"));
}

// Runs on a QCoreApplication, since no test here needs widgets.
QTEST_GUILESS_MAIN(ListReadersTest)
#include "listreaders_test.moc"
