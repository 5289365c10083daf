// The dialogs' field checks, placement rules, command texts and reply readers, as tables of
// cases; no window and no service.

#include <QtTest>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "console/client/replyreader.h"
#include "console/dialogs/dialogchecks.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/dialogreplies.h"
#include "console/dialogs/placement.h"
#include "console/help/helpmanual.h"
#include "tests/support/tempdir.h"

using namespace zentrana::console;

// Lets std::string serve as a data column type for commandParametersInServiceOrder.
Q_DECLARE_METATYPE(std::string)

namespace {

// Gives the warning's text when the result holds a Warning and an empty string otherwise, so a row
// whose expected warning is empty asserts that the check passed.
QString WarningOf(const auto& checked) {
    if (const auto* warning = std::get_if<Warning>(&checked)) {
        return QString::fromStdString(warning->text);
    }
    return {};
}

// The names and values of the PARAMETERS element's attributes, in order.
QStringList ParameterList(const std::string& command) {
    // The parse result is not checked. A command that fails to parse leaves an empty document
    // whose null nodes yield an empty list, and the comparison then fails.
    pugi::xml_document doc;
    doc.load_string(command.c_str());
    QStringList list;
    for (pugi::xml_attribute attribute : doc.document_element().child("PARAMETERS").attributes()) {
        // Each attribute becomes name=value in document order, so a row's list checks both the
        // values and the order the service expects.
        list << QStringLiteral("%1=%2").arg(attribute.name(), attribute.value());
    }
    return list;
}

// Builds a reply frame the way the service sends it, with the object and command names that
// Reply::Read is then given to check.
std::string ServiceReply(const std::string& object, const std::string& command,
                         const std::string& body) {
    return "<QXAPPSERVER><QXOBJECT NAME=\"" + object + "\"></QXOBJECT><QXCOMMAND NAME=\"" +
           command + "\"></QXCOMMAND>" + body + "</QXAPPSERVER>";
}

}  // namespace

class DialogChecksTest : public QObject {
    Q_OBJECT
  private slots:
    void phoneChecks_data();
    void phoneChecks();
    void zoneChecks_data();
    void zoneChecks();
    void localSipChecks_data();
    void localSipChecks();
    void smallChecks();
    void ttlEntries();
    void dialogPlacement_data();
    void dialogPlacement();
    void infoWindowPlacement_data();
    void infoWindowPlacement();
    void commandParametersInServiceOrder_data();
    void commandParametersInServiceOrder();
    void memberListAndSelectionElements();
    void getRepliesWithoutRecord();
    void listReplies();
    void deviceLists();
    void helpPagePlaces();
};

// Each row gives the five edit texts, whether the zone's volume is used, the volume edit text, the
// credential mode and the expected warning. For rows without a warning it also gives the volume
// the check returns.
void DialogChecksTest::phoneChecks_data() {
    QTest::addColumn<QStringList>("fields");  // name, extension, address, user, password
    QTest::addColumn<bool>("zoneVolume");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("sent");
    const QStringList full{"Lobby", "101", "10.0.0.5", "", ""};
    QTest::newRow("no name") << QStringList{"", "101", "10.0.0.5", "", ""} << true << "" << 0
                             << "Please enter a name for the phone" << 0;
    // The address is empty too, but the extension is checked first.
    QTest::newRow("no extension") << QStringList{"Lobby", "", "", "", ""} << true << "" << 0
                                  << "Please enter an extension number" << 0;
    QTest::newRow("no address") << QStringList{"Lobby", "101", "", "", ""} << true << "" << 0
                                << "Please enter the phone's IP address host and host name" << 0;
    // In mode 0 the user name and password may be empty; with the zone's volume the check returns
    // -1.
    QTest::newRow("mode 0 needs no credential") << full << true << "" << 0 << "" << -1;
    // Both credentials are empty, and the user name is asked for first.
    QTest::newRow("mode 1 asks the user first")
        << full << true << "" << 1 << "Please enter the user name for the phone" << 0;
    QTest::newRow("mode 1 then the password")
        << QStringList{"Lobby", "101", "10.0.0.5", "admin", ""} << true << "" << 1
        << "Please enter the password for the phone" << 0;
    QTest::newRow("mode 1 complete") << QStringList{"Lobby", "101", "10.0.0.5", "admin", "secret"}
                                     << true << "" << 1 << "" << -1;
    QTest::newRow("own volume empty")
        << full << false << "" << 0 << "Please enter the phone's volume level" << 0;
    // 0 and 100 are both accepted and returned as given, so the range is inclusive.
    QTest::newRow("own volume 0") << full << false << "0" << 0 << "" << 0;
    QTest::newRow("own volume 100") << full << false << "100" << 0 << "" << 100;
    const QString range = "Invalid volume level.  Should be number between 0 and 100";
    QTest::newRow("own volume -1") << full << false << "-1" << 0 << range << 0;
    QTest::newRow("own volume 101") << full << false << "101" << 0 << range << 0;
    // Text that is not a number gets the range warning, not the empty-field one.
    QTest::newRow("own volume text") << full << false << "loud" << 0 << range << 0;
    // With the zone's volume the volume edit is not read at all, so even text passes and -1 is
    // returned.
    QTest::newRow("zone volume ignores the edit") << full << true << "loud" << 0 << "" << -1;
}

void DialogChecksTest::phoneChecks() {
    QFETCH(QStringList, fields);
    QFETCH(bool, zoneVolume);
    QFETCH(QString, volume);
    QFETCH(int, mode);
    QFETCH(QString, warning);
    QFETCH(int, sent);
    // The aggregate's member order must match the column comment above: fields 0 to 4 are name,
    // extension, address, user and password.
    const PhoneFields phone{fields[0].toStdString(), fields[1].toStdString(),
                            fields[2].toStdString(), fields[3].toStdString(),
                            fields[4].toStdString(), zoneVolume,
                            volume.toStdString()};
    const Checked<int> checked = CheckPhoneFields(phone, mode);
    QCOMPARE(WarningOf(checked), warning);
    // Without a warning the result holds the int, which is the volume to send.
    if (warning.isEmpty()) {
        QCOMPARE(std::get<int>(checked), sent);
    }
}

void DialogChecksTest::zoneChecks_data() {
    QTest::addColumn<QStringList>("fields");  // name, address, port, interface, volume
    QTest::addColumn<QString>("warning");
    QTest::newRow("no name") << QStringList{"", "225.1.1.3", "31938", "10.0.0.255", "50"}
                             << "Please enter a name for the Cisco zone";
    QTest::newRow("no address") << QStringList{"Floor", "", "31938", "10.0.0.255", "50"}
                                << "Please enter a multicast address";
    // Port, interface and volume are all empty, and the port warning comes first.
    QTest::newRow("no port") << QStringList{"Floor", "225.1.1.3", "", "", ""}
                             << "Please enter a multicast port";
    // The port is text, yet the missing interface is reported: every field is checked for
    // emptiness before the port's value is checked.
    QTest::newRow("no interface")
        << QStringList{"Floor", "225.1.1.3", "x", "", ""}
        << "Please enter interface IP.  Normally, PC's IP with .255 at the end, 192.168.2.255";
    const QString port = "Invalid multicast port.  Should be between 1 and 65535";
    QTest::newRow("port text") << QStringList{"Floor", "225.1.1.3", "x", "10.0.0.255", "50"}
                               << port;
    // 0 and 65536 are refused and 65535 is accepted, so the port must lie in 1 to 65535.
    QTest::newRow("port 0") << QStringList{"Floor", "225.1.1.3", "0", "10.0.0.255", "50"} << port;
    QTest::newRow("port 65536") << QStringList{"Floor", "225.1.1.3", "65536", "10.0.0.255", "50"}
                                << port;
    QTest::newRow("port 65535") << QStringList{"Floor", "225.1.1.3", "65535", "10.0.0.255", "50"}
                                << "";
    QTest::newRow("no volume") << QStringList{"Floor", "225.1.1.3", "1", "10.0.0.255", ""}
                               << "Please enter a volume level";
    QTest::newRow("volume 101") << QStringList{"Floor", "225.1.1.3", "1", "10.0.0.255", "101"}
                                << "Invalid volume level.  Should be between 0 and 100";
    // The address and interface are only checked for being non-empty, and volume 0 passes.
    QTest::newRow("any address text")
        << QStringList{"Floor", "not.an.address", "1", "x", "0"} << "";
}

void DialogChecksTest::zoneChecks() {
    QFETCH(QStringList, fields);
    QFETCH(QString, warning);
    const ZoneFields zone{fields[0].toStdString(), fields[1].toStdString(), fields[2].toStdString(),
                          fields[3].toStdString(), fields[4].toStdString()};
    QCOMPARE(WarningOf(CheckZoneFields(zone)), warning);
}

void DialogChecksTest::localSipChecks_data() {
    QTest::addColumn<bool>("playSound");
    QTest::addColumn<QString>("soundFile");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("useDefault");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("serverPort");
    QTest::addColumn<QString>("localPort");
    QTest::addColumn<QString>("warning");
    // The server port the check returns; it is compared only for rows without a warning.
    QTest::addColumn<int>("sentServerPort");
    // The sound file is checked first, before the extension.
    QTest::newRow("sound without file") << true << ""
                                        << "" << true << ""
                                        << ""
                                        << ""
                                        << "Please enter a sound file to play on connect" << 0;
    QTest::newRow("no extension") << false << ""
                                  << "" << true << ""
                                  << ""
                                  << "5091"
                                  << "Please enter a SIP Extension" << 0;
    QTest::newRow("other server empty") << false << ""
                                        << "7001" << false << ""
                                        << "5060"
                                        << "5091"
                                        << "Please enter a SIP Server" << 0;
    // A named server without a port gets the same warning as a missing server.
    QTest::newRow("other server port empty") << false << ""
                                             << "7001" << false << "cucm"
                                             << ""
                                             << "5091"
                                             << "Please enter a SIP Server" << 0;
    // A server port given as text gets the range warning.
    QTest::newRow("other server port text")
        << false << ""
        << "7001" << false << "cucm"
        << "sip"
        << "5091"
        << "SIP server port must be a number between 1 and 65535" << 0;
    QTest::newRow("other server") << false << ""
                                  << "7001" << false << "cucm"
                                  << "5062"
                                  << "5091"
                                  << "" << 5062;
    // With the default server, neither the server nor its port is checked, and the returned server
    // port is 0 even though the edit holds text.
    QTest::newRow("default server not checked, port 0") << false << ""
                                                        << "7001" << true << ""
                                                        << "junk"
                                                        << "5091"
                                                        << "" << 0;
    const QString local = "SIP local port must be a number between 1 and 65535";
    // The local port is checked in every case and must lie in 1 to 65535.
    QTest::newRow("local 0") << false << ""
                             << "7001" << true << ""
                             << ""
                             << "0" << local << 0;
    QTest::newRow("local 65536") << false << ""
                                 << "7001" << true << ""
                                 << ""
                                 << "65536" << local << 0;
    QTest::newRow("local text") << false << ""
                                << "7001" << true << ""
                                << ""
                                << "x" << local << 0;
    QTest::newRow("local 65535") << false << ""
                                 << "7001" << true << ""
                                 << ""
                                 << "65535"
                                 << "" << 0;
}

void DialogChecksTest::localSipChecks() {
    QFETCH(bool, playSound);
    QFETCH(QString, soundFile);
    QFETCH(QString, extension);
    QFETCH(bool, useDefault);
    QFETCH(QString, server);
    QFETCH(QString, serverPort);
    QFETCH(QString, localPort);
    QFETCH(QString, warning);
    QFETCH(int, sentServerPort);
    // The member order must follow the columns: play sound, sound file, extension, use default,
    // server, server port, local port.
    const LocalSipFields fields{playSound,
                                soundFile.toStdString(),
                                extension.toStdString(),
                                useDefault,
                                server.toStdString(),
                                serverPort.toStdString(),
                                localPort.toStdString()};
    const Checked<LocalSipPorts> checked = CheckLocalSipFields(fields);
    QCOMPARE(WarningOf(checked), warning);
    if (warning.isEmpty()) {
        QCOMPARE(std::get<LocalSipPorts>(checked).serverPort, sentServerPort);
        // Only rows without a warning reach this line, and their local port texts are all numbers,
        // so toInt gives the port the check should return.
        QCOMPARE(std::get<LocalSipPorts>(checked).localPort, localPort.toInt());
    }
}

void DialogChecksTest::smallChecks() {
    // An empty extension yields a warning object; a filled one yields none, which tests false.
    QCOMPARE(CheckAllowedExtension("")->text, std::string("Please enter a SIP Extension"));
    QVERIFY(!CheckAllowedExtension("2001"));
    QCOMPARE(WarningOf(CheckCallManagerPort("")),
             QString("Invalid port number. Port should be a number value."));
    // A text with a letter among its digits is refused as a whole rather than read up to the
    // letter.
    QCOMPARE(WarningOf(CheckCallManagerPort("84x3")),
             QString("Invalid port number. Port should be a number value."));
    QCOMPARE(std::get<int>(CheckCallManagerPort("8443")), 8443);
    // The check is given 1 and offers 5091 instead, while 5096 is offered as it is.
    QCOMPARE(OfferedLocalPort("1"), std::string("5091"));
    QCOMPARE(OfferedLocalPort("5096"), std::string("5096"));
}

void DialogChecksTest::ttlEntries() {
    // Entries 0 and 4 map to TTL 1 and 255; entry -1, meaning no selection, maps to 0.
    QCOMPARE(TtlOfEntry(0), 1);
    QCOMPARE(TtlOfEntry(4), 255);
    QCOMPARE(TtlOfEntry(-1), 0);
    // The reverse lookup finds entry 3 for TTL 128.
    QCOMPARE(EntryOfTtl(128), std::optional<int>(3));
    QVERIFY(!EntryOfTtl(16));  // an unknown TTL leaves the selection alone
}

void DialogChecksTest::dialogPlacement_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<bool>("keepOwnTop");
    QTest::addColumn<QPoint>("expected");
    // screen 1000 x 800, dialog 200 x 100
    QTest::newRow("centred, 10 to the right")
        << QRect(100, 100, 400, 300) << false << QPoint(100 + 200 - 100 + 10, 100 + 150 - 50);
    // The centred left would be 1000 + 200 - 100 + 10 = 1110, past the 1000-wide screen; the
    // expected 1010 equals the owner's left plus 10.
    QTest::newRow("centred left beyond the right edge")
        << QRect(1000, 100, 400, 300) << false << QPoint(1010, 200);
    // The centred top would be 800 + 150 - 50 = 900, past the 800-high screen. The expected top is
    // the owner's top, 800, while the left is still 210.
    QTest::newRow("centred top beyond the bottom edge")
        << QRect(100, 800, 400, 300) << false << QPoint(210, 800);
    // With keepOwnTop, the top is the 33 passed as the last argument to DialogPosition, wherever
    // the owner is.
    QTest::newRow("keeps its own top") << QRect(100, 800, 400, 300) << true << QPoint(210, 33);
}

void DialogChecksTest::dialogPlacement() {
    QFETCH(QRect, owner);
    QFETCH(bool, keepOwnTop);
    QFETCH(QPoint, expected);
    QCOMPARE(DialogPosition(owner, QSize(200, 100), QRect(0, 0, 1000, 800), keepOwnTop, 33),
             expected);
}

void DialogChecksTest::infoWindowPlacement_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QPoint>("expected");
    // screen 1000 x 800, window 200 x 100
    QTest::newRow("centred") << QRect(100, 100, 400, 300) << 20 << QPoint(200, 200);
    // The centred left would be 900 + 200 - 100 = 1000, so the window would end at 1200; it goes
    // to the owner's top-left corner instead.
    QTest::newRow("beyond the right edge: owner's corner")
        << QRect(900, 100, 400, 300) << 20 << QPoint(900, 100);
    // centred at (760, 770): 20 below the bottom still fits, 40 does not
    QTest::newRow("introduction keeps 20") << QRect(660, 670, 400, 300) << 20 << QPoint(760, 770);
    // 40 is the margin for the about box, and the window goes to the owner's corner.
    QTest::newRow("about box keeps 40") << QRect(660, 670, 400, 300) << 40 << QPoint(660, 670);
}

void DialogChecksTest::infoWindowPlacement() {
    QFETCH(QRect, owner);
    QFETCH(int, margin);
    QFETCH(QPoint, expected);
    QCOMPARE(InfoWindowPosition(owner, QSize(200, 100), QRect(0, 0, 1000, 800), margin), expected);
}

void DialogChecksTest::commandParametersInServiceOrder_data() {
    QTest::addColumn<std::string>("command");
    QTest::addColumn<QStringList>("parameters");
    // Volume -1 is sent as it stands.
    const PhoneValues phone{"Lobby", "101", "10.0.0.5", "admin", "secret", -1};
    QTest::newRow("ADDCISCOPHONE")
        << AddPhoneCommand(phone)
        << QStringList{"NAME=Lobby",     "EXTENSION=101",   "IPADDRESS=10.0.0.5",
                       "USERNAME=admin", "PASSWORD=secret", "VOLUME=-1"};
    QTest::newRow("EDITCISCOPHONE")
        << EditPhoneCommand("Old", phone)
        << QStringList{"OLDNAME=Old",    "NEWNAME=Lobby",   "EXTENSION=101", "IPADDRESS=10.0.0.5",
                       "USERNAME=admin", "PASSWORD=secret", "VOLUME=-1"};
    // The port stays text, while TTL 64 and volume 70 are ints.
    const ZoneValues zone{"Floor", "225.1.1.3", "31938", "10.0.0.255", 64, 70};
    QTest::newRow("ADDCISCOZONE") << AddZoneCommand(zone)
                                  << QStringList{"NAME=Floor",
                                                 "MULTICASTADDRESS=225.1.1.3",
                                                 "MULTICASTPORT=31938",
                                                 "INTERFACE=10.0.0.255",
                                                 "TTL=64",
                                                 "VOLUME=70"};
    QTest::newRow("EDITCISCOZONE") << EditZoneCommand("Old", zone)
                                   << QStringList{"OLDZONENAME=Old",
                                                  "NEWZONENAME=Floor",
                                                  "MULTICASTADDRESS=225.1.1.3",
                                                  "MULTICASTPORT=31938",
                                                  "INTERFACE=10.0.0.255",
                                                  "TTL=64",
                                                  "VOLUME=70"};
    const CallManagerValues callManager{"cm2", 8443, "axl", "pw"};
    QTest::newRow("ADDCISCOCM") << AddCallManagerCommand(callManager)
                                << QStringList{"CISCOAXLIP=cm2", "CISCOAXLPORT=8443",
                                               "CISCOAXLUSERNAME=axl", "CISCOAXLPASSWORD=pw"};
    // The stored entry's id comes first, before the address.
    QTest::newRow("EDITCISCOCM") << EditCallManagerCommand(4, callManager)
                                 << QStringList{"CISCOCMID=4", "CISCOAXLIP=cm2",
                                                "CISCOAXLPORT=8443", "CISCOAXLUSERNAME=axl",
                                                "CISCOAXLPASSWORD=pw"};
    // Booleans are written as True and False, and an unused server port of 0 and empty strings are
    // still sent.
    const LocalSipValues sip{"7001", "pw", true, "", 0, 5091, "", false, ""};
    QTest::newRow("ADDLOCALSIPEXTENSION")
        << AddLocalSipCommand(sip)
        << QStringList{"SIPExtension=7001",     "SIPPassword=pw",
                       "UseDefaultServer=True", "SIPServerIP=",
                       "SIPServerPort=0",       "SIPLocalPort=5091",
                       "SIPZoneName=",          "PLAYCONNECTSOUNDFILE=False",
                       "CONNECTSOUNDFILE="};
    QTest::newRow("EDITLOCALSIPEXTENSION")
        << EditLocalSipCommand(
               "7000", {"7001", "pw", false, "cucm", 5062, 5092, "Floor", true, "/tmp/a.wav"})
        << QStringList{
               "OldExtension=7000",          "NewExtension=7001", "SIPPassword=pw",
               "UseDefaultServer=False",     "SIPServerIP=cucm",  "SIPServerPort=5062",
               "SIPLocalPort=5092",          "SIPZoneName=Floor", "PLAYCONNECTSOUNDFILE=True",
               "CONNECTSOUNDFILE=/tmp/a.wav"};
    // The old and new extension may be equal.
    QTest::newRow("EDITALLOWEDSIPEXTENSION")
        << EditAllowedCommand("2001", "2001")
        << QStringList{"OldExtension=2001", "NewExtension=2001"};
}

void DialogChecksTest::commandParametersInServiceOrder() {
    QFETCH(std::string, command);
    QFETCH(QStringList, parameters);
    // rfind from position 0 is a starts-with test: the command must begin with the console's root
    // element. The command is printed on failure.
    QVERIFY2(command.rfind("<QXAPPCLIENT>", 0) == 0, command.c_str());
    QCOMPARE(ParameterList(command), parameters);
}

void DialogChecksTest::memberListAndSelectionElements() {
    pugi::xml_document doc;
    // The member list is a PLAYERS element with a COUNT attribute, followed by one sibling per
    // member in the given order, each with a Name attribute.
    doc.load_string(UpdateAvailablePhonesCommand("Floor", {"A", "B"}).c_str());
    pugi::xml_node players = doc.document_element().child("PLAYERS");
    QCOMPARE(QString(players.attribute("COUNT").value()), QString("2"));
    QCOMPARE(QString(players.next_sibling().attribute("Name").value()), QString("A"));
    QCOMPARE(QString(players.next_sibling().next_sibling().attribute("Name").value()),
             QString("B"));

    // With no phones, PHONECOUNT is 0 and no ZONE element is written.
    doc.load_string(SelectAxlPhonesCommand({}).c_str());
    QCOMPARE(QString(doc.document_element().child("PARAMETERS").attribute("PHONECOUNT").value()),
             QString("0"));
    QVERIFY(!doc.document_element().child("ZONE"));
    doc.load_string(SelectAxlPhonesCommand({{"SEP1", "Desk", "10.0.0.9", true}}).c_str());
    pugi::xml_node zone = doc.document_element().child("ZONE");
    // Each selected phone becomes a ZONE element whose first attribute is the device name.
    QCOMPARE(QString(zone.first_attribute().value()), QString("SEP1"));
    QCOMPARE(QString(zone.attribute("IPADDRESS").value()), QString("10.0.0.9"));
}

void DialogChecksTest::getRepliesWithoutRecord() {
    // Nothing stored: the reply carries only the success status, which must not pass for a
    // record (its attributes would land in the edit boxes).
    const std::string empty =
        ServiceReply("DEVICEMANAGER", "GETCISCOPHONE", "<STATUS OSTATUS=\"0\"></STATUS>");
    QVERIFY(!ReadPhoneRecord(Reply::Read(empty, "DEVICEMANAGER", "GETCISCOPHONE")));
    const std::string phone =
        ServiceReply("DEVICEMANAGER", "GETCISCOPHONE",
                     "<CLIENT PHONEEXTENSION=\"101\" PHONEIP=\"10.0.0.5\" PHONEUSER=\"u\" "
                     "PHONEPASSWORD=\"p\" PHONEVOLUME=\"-1\"/>");
    const auto record = ReadPhoneRecord(Reply::Read(phone, "DEVICEMANAGER", "GETCISCOPHONE"));
    QVERIFY(record);
    QCOMPARE(record->address, std::string("10.0.0.5"));
    QCOMPARE(record->volume, std::string("-1"));
    QVERIFY(!ReadZoneRecord(Reply::Read(
        ServiceReply("DEVICEMANAGER", "GETCISCOZONE", "<STATUS OSTATUS=\"0\"></STATUS>"),
        "DEVICEMANAGER", "GETCISCOZONE")));
    // An empty body holds no record either.
    QVERIFY(!ReadCallManagerRecord(Reply::Read(ServiceReply("DEVICEMANAGER", "GETCISCOCM", ""),
                                               "DEVICEMANAGER", "GETCISCOCM")));
}

void DialogChecksTest::listReplies() {
    const Reply axl = Reply::Read(
        ServiceReply("DEVICEMANAGER", "LISTAXLPHONES",
                     "<COUNT>2</COUNT><CISCOPHONE NAME=\"SEP1\" DESCRIPTION=\"Desk\" "
                     "IPADDRESS=\"10.0.0.9\" SELECTED=\"True\"></CISCOPHONE><CISCOPHONE "
                     "NAME=\"SEP2\" DESCRIPTION=\"Hall\" IPADDRESS=\"10.0.0.10\" "
                     "SELECTED=\"False\"></CISCOPHONE>"),
        "DEVICEMANAGER", "LISTAXLPHONES");
    // Each CISCOPHONE becomes an AxlPhone, and SELECTED True or False becomes the bool.
    const auto phones = ReadAxlPhones(axl);
    QVERIFY(phones);
    QCOMPARE(phones->size(), std::size_t(2));
    QCOMPARE(phones->at(0), (AxlPhone{"SEP1", "Desk", "10.0.0.9", true}));
    QCOMPARE(phones->at(1).selected, false);

    const Reply badCount =
        Reply::Read(ServiceReply("DEVICEMANAGER", "LISTCISCOCMS", "<COUNT>x</COUNT>"),
                    "DEVICEMANAGER", "LISTCISCOCMS");
    // A count that is not a number makes the whole list unreadable.
    QVERIFY(!ReadCallManagers(badCount));

    const Reply groups =
        Reply::Read(ServiceReply("ZONEMANAGER", "LISTCISCOGROUPS",
                                 "<COUNT>1</COUNT><ZONE ZONEID=\"0\" ZONENAME=\"Floor\"/>"),
                    "ZONEMANAGER", "LISTCISCOGROUPS");
    // Each ZONE gives its ZONEID and ZONENAME as one row.
    QCOMPARE(ReadCiscoGroups(groups), (std::optional<std::vector<GroupRow>>{{{"0", "Floor"}}}));
}

void DialogChecksTest::deviceLists() {
    const Reply reply = Reply::Read(
        ServiceReply("ZONEMANAGER", "LISTAVAILABLEPHONES",
                     "<ACTIVECOUNT>1</ACTIVECOUNT><ACTIVEDEVICE PLAYERNAME=\"A\"/>"
                     "<AVAILABLECOUNT>2</AVAILABLECOUNT><AVAILABLEDEVICE PLAYERNAME=\"C\"/>"
                     "<AVAILABLEDEVICE PLAYERNAME=\"B\"/>"),
        "ZONEMANAGER", "LISTAVAILABLEPHONES");
    const DeviceLists lists = ReadDeviceLists(reply);
    // Each list keeps the reply's order; C before B shows the names are not sorted.
    QCOMPARE(lists.assigned, (std::optional<std::vector<std::string>>{{"A"}}));
    QCOMPARE(lists.available, (std::optional<std::vector<std::string>>{{"C", "B"}}));

    const DeviceLists bad = ReadDeviceLists(
        Reply::Read(ServiceReply("ZONEMANAGER", "LISTAVAILABLEPHONES",
                                 "<ACTIVECOUNT>0</ACTIVECOUNT><AVAILABLECOUNT>?</AVAILABLECOUNT>"),
                    "ZONEMANAGER", "LISTAVAILABLEPHONES"));
    // A count of 0 gives an empty list, while an unreadable count gives none; the two lists are
    // read independently.
    QCOMPARE(bad.assigned, (std::optional<std::vector<std::string>>{std::vector<std::string>{}}));
    QVERIFY(!bad.available);
}

void DialogChecksTest::helpPagePlaces() {
    zentrana::test::TempDir root;
    // The layout of an installed tree: the program in bin and the manual in share/zentrana/help
    // beside it.
    const std::filesystem::path bin = root.path() / "bin";
    const std::filesystem::path installed = root.path() / "share" / "zentrana" / "help";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(installed);
    // The temporary stream writes and closes the file at the end of the statement, so the file
    // exists for the lookups below.
    std::ofstream(installed / "index.html") << "<html></html>";
    // The program directory is given with a trailing slash.
    const std::string programDir = bin.string() + "/";
    // An installed console finds the manual beside its bin folder ...
    QCOMPARE(HelpPagePath(programDir, ""), (installed / "index.html").lexically_normal());
    // ... a console in a build tree the copy beside it, which comes first.
    std::filesystem::create_directories(bin / "help");
    std::ofstream(bin / "help" / "index.html") << "<html></html>";
    // Now that bin/help holds the page, it wins over the installed copy.
    QCOMPARE(HelpPagePath(programDir, "index.html"), bin / "help" / "index.html");
    // A page that is nowhere: the first place, for the warning.
    QCOMPARE(HelpPagePath(programDir, "missing.html"), bin / "help" / "missing.html");
}

// Runs the slots with a QCoreApplication; no window is created.
QTEST_GUILESS_MAIN(DialogChecksTest)
#include "dialogchecks_test.moc"
