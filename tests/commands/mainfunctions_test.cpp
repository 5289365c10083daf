#include "service/commands/mainfunctions.h"

#include <gtest/gtest.h>

#include "service/host/globals.h"
#include "service/host/settings.h"
#include "service/protocol/qxrequest.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

class MainFunctions : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDir(home.path());
        LoadDefaultSettings();
    }
    void TearDown() override { LoadDefaultSettings(); }

    static QxRequest Request(const std::string& command, const std::string& parameters = "") {
        return QxRequest("<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND NAME=\"" +
                         command + "\"></QXCOMMAND>" + parameters + "</QXAPPCLIENT>");
    }

    test::TempDir home;
};

TEST_F(MainFunctions, ConfigurationOfAFreshInstallation) {
    std::string body;
    ProcessMainCommand(Request("GETCONFIGSETTINGS"), body);
    EXPECT_EQ(body,
              "<REPLY OSTATUS=\"O\" REGVERSION=\"1\" AUTOSTART=\"True\" ENABLELOGGING=\"True\" "
              "EXTENDEDLOGGING=\"True\" CONFIGLOCATION=\"0\" ENABLESIP=\"0\" SIPSERVERIP=\"\" "
              "SIPSERVERPORT=\"5060\" SIPDELAY=\"3\" SIPPOSTDELAY=\"1000\" SIPPACKETSIZE=\"20\" "
              "SIPDOMAIN=\"\" AUTHENTICATIONMODE=\"0\" AUTHENTICATIONPORT=\"0\" CISCOAXLIP=\"\" "
              "CISCOAXLPORT=\"8443\" CISCOAXLUSER=\"\" CISCOAXLPASSWORD=\"\" "
              "SIPALLOWALLEXT=\"0\"/>");
}

TEST_F(MainFunctions, ConfigurationShowsChangedValuesInTheirOwnForms) {
    EnableSIP = true;
    SIPAllowAllExt = true;
    AutoStart = false;
    SettingsVersion = 2.5;
    CiscoAXLPassword = "a&b\"c";
    std::string body;
    GetConfigSettings(body);
    const QxRequest reply("<R>" + body + "</R>");
    EXPECT_EQ(reply.Attribute(0, 1), "2.5");
    EXPECT_EQ(reply.Attribute(0, 2), "False");
    EXPECT_EQ(reply.Attribute(0, 6), "-1");
    EXPECT_EQ(reply.Attribute(0, 18), "a&b\"c");
    EXPECT_EQ(reply.Attribute(0, 19), "-1");
    EXPECT_NE(body.find("CISCOAXLPASSWORD=\"a&amp;b&quot;c\""), std::string::npos);
}

TEST_F(MainFunctions, PingAndUnknownCommands) {
    std::string body = "left over";
    ProcessMainCommand(Request("PINGSERVER"), body);
    EXPECT_EQ(body, "<STATUS OSTATUS=\"0\"></STATUS>");
    ProcessMainCommand(Request("NOSUCHCOMMAND"), body);
    EXPECT_EQ(body, "");
}

TEST_F(MainFunctions, SetOptionsChangesLoggingAndRewritesTheIniFile) {
    std::string body;
    ProcessMainCommand(Request("SETOPTIONS", "<PARAMETERS A=\"False\" B=\"True\"/>"), body);
    EXPECT_EQ(body, "<STATUS OSTATUS=\"0\"></STATUS>");
    EXPECT_FALSE(EnableLogging);
    EXPECT_TRUE(ExtendedLogging);  // not forced off as when loading the file
    const std::string ini = test::ReadWholeFile(SettingsFile());
    EXPECT_NE(ini.find("EnableLogging=0"), std::string::npos);
    EXPECT_NE(ini.find("ExtendedLogging=1"), std::string::npos);
}

TEST_F(MainFunctions, SetOptionsWithAWordThatIsNotABooleanChangesNothing) {
    std::string body;
    EXPECT_THROW(
        ProcessMainCommand(Request("SETOPTIONS", "<PARAMETERS A=\"maybe\" B=\"1\"/>"), body),
        RequestError);
    EXPECT_THROW(ProcessMainCommand(Request("SETOPTIONS"), body), RequestError);
    EXPECT_TRUE(EnableLogging);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST(BooleanText, AcceptsWordsInAnyCaseAndIntegers) {
    const struct {
        const char* text;
        bool value;
    } accepted[] = {{"True", true},   {"TRUE", true},   {"true", true},
                    {"False", false}, {"fAlSe", false}, {"0", false},
                    {"1", true},      {"-1", true},     {"42", true}};
    for (const auto& c : accepted) {
        EXPECT_EQ(ReadBooleanText(c.text), c.value) << c.text;
    }
    for (const char* refused : {"", "yes", "1.5", " 1", "Truee"}) {
        EXPECT_THROW(ReadBooleanText(refused), RequestError) << refused;
    }
}

}  // namespace
}  // namespace zentrana
