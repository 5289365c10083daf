// The console-wide values taken from a GETCONFIGSETTINGS reply, group by group.
#include "console/app/configreader.h"

#include <QMap>
#include <QtTest>

namespace zentrana::console::test {

namespace {

// The reply's attributes in the order the service writes them, with a fresh installation's
// values.
const std::pair<const char*, const char*> kFreshReply[] = {
    {"OSTATUS", "O"},          {"REGVERSION", "1"},         {"AUTOSTART", "True"},
    {"ENABLELOGGING", "True"}, {"EXTENDEDLOGGING", "True"}, {"CONFIGLOCATION", "0"},
    {"ENABLESIP", "0"},        {"SIPSERVERIP", ""},         {"SIPSERVERPORT", "5060"},
    {"SIPDELAY", "3"},         {"SIPPOSTDELAY", "1000"},    {"SIPPACKETSIZE", "20"},
    {"SIPDOMAIN", ""},         {"AUTHENTICATIONMODE", "0"}, {"AUTHENTICATIONPORT", "0"},
    {"CISCOAXLIP", ""},        {"CISCOAXLPORT", "8443"},    {"CISCOAXLUSER", ""},
    {"CISCOAXLPASSWORD", ""},  {"SIPALLOWALLEXT", "0"},     {"SIPTRUSTEDPEERS", ""},
    {"SIPMEDIATIMEOUT", "30"},
};

// A GETCONFIGSETTINGS reply with these attribute values changed (by position); attributes from
// position `count` on are left out.
QString ConfigReply(const QMap<int, QString>& changed, int count = 22) {
    // The reply opens with the MAIN object and GETCONFIGSETTINGS command, then leaves the REPLY
    // tag open so that the loop can add attributes to it.
    QString reply = QStringLiteral(
        "<QXAPPSERVER><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND "
        "NAME=\"GETCONFIGSETTINGS\"></QXCOMMAND><REPLY");
    // Each position below `count` takes its name from kFreshReply and its value from `changed`, or
    // else the fresh value; `count` must stay at most 22, the number of entries in kFreshReply.
    // Values go in unescaped, so a caller passes text that is already XML-escaped.
    for (int position = 0; position < count; ++position) {
        const auto& [name, value] = kFreshReply[position];
        reply += QStringLiteral(" %1=\"%2\"")
                     .arg(QString::fromLatin1(name),
                          changed.value(position, QString::fromLatin1(value)));
    }
    // Closes the REPLY tag and the QXAPPSERVER root around the attributes written above.
    return reply + QStringLiteral("></REPLY></QXAPPSERVER>");
}

}  // namespace

// One table-driven test: each row is a reply text and the ConsoleSettings field values expected
// after ApplyConfigReply.
class ConfigReaderTest : public QObject {
    Q_OBJECT
  private slots:
    void valuesAreTakenByGroup_data();
    void valuesAreTakenByGroup();
};

// Columns follow ConsoleSettings fields. Text fields are QString here, and the test converts the
// std::string fields to match.
void ConfigReaderTest::valuesAreTakenByGroup_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("enableLogging");
    QTest::addColumn<QString>("sipServerIp");
    QTest::addColumn<int>("sipServerPort");
    QTest::addColumn<int>("authenticationMode");
    QTest::addColumn<int>("authenticationPort");
    QTest::addColumn<QString>("ciscoAxlIp");
    QTest::addColumn<int>("ciscoAxlPort");
    QTest::addColumn<QString>("ciscoAxlUser");
    QTest::addColumn<QString>("ciscoAxlPassword");
    QTest::addColumn<bool>("sipAllowAllExt");

    // The fresh reply has AUTHENTICATIONPORT "0", yet 8104 is expected. ENABLELOGGING "True" gives
    // true, and SIPALLOWALLEXT "0" gives false.
    QTest::newRow("fresh installation, port 0 means 8104")
        << ConfigReply({}) << true << "" << 5060 << 0 << 8104 << "" << 8443 << ""
        << "" << false;
    // Positions are indexes into kFreshReply: 3 ENABLELOGGING, 6 ENABLESIP, 7-8 SIP address and
    // port, 13-14 authentication, 15-18 AXL, 19 SIPALLOWALLEXT. The password is sent as XML
    // entities and expected unescaped as p&w"x, and "-1" reads as true.
    QTest::newRow("every value set")
        << ConfigReply({{3, "False"},
                        {6, "-1"},
                        {7, "10.0.0.5"},
                        {8, "5070"},
                        {13, "1"},
                        {14, "9000"},
                        {15, "10.0.0.9"},
                        {16, "8444"},
                        {17, "axladmin"},
                        {18, "p&amp;w&quot;x"},
                        {19, "-1"}})
        << false << "10.0.0.5" << 5070 << 1 << 9000 << "10.0.0.9" << 8444 << "axladmin"
        << "p&w\"x" << true;
    // "50x" is not a whole number, so the port stays at 5060 while the address read before it is
    // kept.
    QTest::newRow("SIP port not a number keeps the address read")
        << ConfigReply({{7, "10.0.0.5"}, {8, "50x"}}) << true << "10.0.0.5" << 5060 << 0 << 8104
        << "" << 8443 << ""
        << "" << false;
    // ENABLESIP "maybe" is not a Boolean, so the valid address and port 5070 after it are not
    // taken.
    QTest::newRow("unreadable ENABLESIP ends its group before the address")
        << ConfigReply({{6, "maybe"}, {7, "10.0.0.5"}, {8, "5070"}}) << true << "" << 5060 << 0
        << 8104 << "" << 8443 << ""
        << "" << false;
    // With mode "one" unreadable, the port stays 0 rather than the 8104 that a read port of 0
    // would give, and 9000 is ignored.
    QTest::newRow("unreadable mode leaves the port unread")
        << ConfigReply({{13, "one"}, {14, "9000"}}) << true << "" << 5060 << 0 << 0 << "" << 8443
        << ""
        << "" << false;
    // An empty AXL port is not a number: the AXL address before it is kept, and the user and
    // password after it stay empty.
    QTest::newRow("AXL port not a number ends the AXL group after the address")
        << ConfigReply({{15, "10.0.0.9"}, {16, ""}, {17, "axladmin"}, {18, "secret"}}) << true << ""
        << 5060 << 0 << 8104 << "10.0.0.9" << 8443 << ""
        << "" << false;
    // ENABLELOGGING "yes" leaves enableLogging at true, while SIPSERVERPORT 5070 and
    // SIPALLOWALLEXT "1" are still applied.
    QTest::newRow("unreadable logging value keeps its default, the other groups still count")
        << ConfigReply({{3, "yes"}, {8, "5070"}, {19, "1"}}) << true << "" << 5070 << 0 << 8104
        << "" << 8443 << ""
        << "" << true;
    // "fALSE" and "TRUE" are read as false and true.
    QTest::newRow("Booleans in any letter case")
        << ConfigReply({{3, "fALSE"}, {19, "TRUE"}}) << false << "" << 5060 << 0 << 8104 << ""
        << 8443 << ""
        << "" << true;
    // With count 9 the reply holds positions 0 to 8 and ends at SIPSERVERPORT. Port 5070 is taken,
    // and with no AUTHENTICATIONPORT attribute the port stays 0, not 8104.
    QTest::newRow("reply cut short after the SIP group")
        << ConfigReply({{8, "5070"}}, 9) << true << "" << 5070 << 0 << 0 << "" << 8443 << ""
        << "" << false;
    // A bare STATUS element is not a GETCONFIGSETTINGS reply, so nothing is applied.
    QTest::newRow("no reply in time: every default")
        << QStringLiteral("<STATUS OSTATUS=\"0\"></STATUS>") << true << "" << 5060 << 0 << 0 << ""
        << 8443 << ""
        << "" << false;
    // Renaming the command makes the reply belong to PINGSERVER, so its ENABLELOGGING "False" is
    // ignored and every field keeps its default.
    QTest::newRow("another command's reply: every default")
        << ConfigReply({{3, "False"}})
               .replace(QStringLiteral("GETCONFIGSETTINGS"), QStringLiteral("PINGSERVER"))
        << true << "" << 5060 << 0 << 0 << "" << 8443 << ""
        << "" << false;
}

// Applies the row's reply to a default-constructed ConsoleSettings, so every expected value is
// either a default or a value taken from the reply.
void ConfigReaderTest::valuesAreTakenByGroup() {
    QFETCH(QString, reply);
    ConsoleSettings settings;
    ApplyConfigReply(reply.toStdString(), settings);
    QTEST(settings.enableLogging, "enableLogging");
    QTEST(QString::fromStdString(settings.sipServerIp), "sipServerIp");
    QTEST(settings.sipServerPort, "sipServerPort");
    QTEST(settings.authenticationMode, "authenticationMode");
    QTEST(settings.authenticationPort, "authenticationPort");
    QTEST(QString::fromStdString(settings.ciscoAxlIp), "ciscoAxlIp");
    QTEST(settings.ciscoAxlPort, "ciscoAxlPort");
    QTEST(QString::fromStdString(settings.ciscoAxlUser), "ciscoAxlUser");
    QTEST(QString::fromStdString(settings.ciscoAxlPassword), "ciscoAxlPassword");
    QTEST(settings.sipAllowAllExt, "sipAllowAllExt");
}

}  // namespace zentrana::console::test

QTEST_GUILESS_MAIN(zentrana::console::test::ConfigReaderTest)
#include "configreader_test.moc"
