/*
 * Checks the MAIN command object against a settings store rooted in a fresh temporary directory.
 * It covers the replies to GETCONFIGSETTINGS, PINGSERVER, unknown commands and SETOPTIONS, what
 * SETOPTIONS does to the live settings and the ini file, and the boolean word parser. Each test
 * builds a request with the fixture's Request helper and passes a body string that the command
 * overwrites. It then reads the body, the store or the file. The attribute-order test derives the
 * expected names from the settings key table instead of listing them, so a new reply key in the
 * table needs no change here.
 */
#include "service/commands/mainfunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/host/settings.h"
#include "service/host/settingsfile.h"
#include "service/host/settingsstore.h"
#include "service/host/settingstable.h"
#include "service/protocol/qxrequest.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

class MainFunctions : public ::testing::Test {
  protected:
    // SetUp points the program directory at the temporary directory, so SettingsFile() resolves
    // inside it. TearDown resets the log options so that flags changed by SETOPTIONS in one test
    // do not carry into the next.
    void SetUp() override { SetProgramDir(home.path()); }
    void TearDown() override { SetLogOptions({}); }

    // Wraps a command name in the client envelope addressed to the MAIN object. The parameter XML
    // is pasted after the command element exactly as given, without escaping.
    static QxRequest Request(const std::string& command, const std::string& parameters = "") {
        return QxRequest("<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND NAME=\"" +
                         command + "\"></QXCOMMAND>" + parameters + "</QXAPPCLIENT>");
    }

    test::TempDir home;
    // Members are built in declaration order: home exists before the store is seeded with its
    // defaults and ini path, and the store exists before mainCommands is constructed from it.
    SettingsStore store{DefaultSettings(home.path()), home.path() / "zentrana.ini"};
    TMainFunctions mainCommands{store};
    TThreadDB db;  // MAIN never opens it
};

TEST_F(MainFunctions, ConfigurationOfAFreshInstallation) {
    std::string body;
    mainCommands.ProcessMainCommand(Request("GETCONFIGSETTINGS"), body, db);
    EXPECT_EQ(body,
              "<REPLY OSTATUS=\"O\" REGVERSION=\"1\" AUTOSTART=\"True\" ENABLELOGGING=\"True\" "
              "EXTENDEDLOGGING=\"True\" CONFIGLOCATION=\"0\" ENABLESIP=\"0\" SIPSERVERIP=\"\" "
              "SIPSERVERPORT=\"5060\" SIPDELAY=\"3\" SIPPOSTDELAY=\"1000\" SIPPACKETSIZE=\"20\" "
              "SIPDOMAIN=\"\" AUTHENTICATIONMODE=\"0\" AUTHENTICATIONPORT=\"0\" CISCOAXLIP=\"\" "
              "CISCOAXLPORT=\"8443\" CISCOAXLUSER=\"\" CISCOAXLPASSWORD=\"\" "
              "SIPALLOWALLEXT=\"0\" SIPTRUSTEDPEERS=\"\" SIPMEDIATIMEOUT=\"30\"/>");
}

TEST_F(MainFunctions, ConfigurationShowsChangedValuesInTheirOwnForms) {
    Settings settings = DefaultSettings(home.path());
    settings.enableSip = true;
    settings.sipAllowAllExt = true;
    settings.autoStart = false;
    settings.version = 2.5;
    settings.ciscoAxlPassword = "a&b\"c";
    std::string body;
    GetConfigSettings(settings, body);
    // The body is wrapped in a root element so QxRequest can parse it. Attribute(0, k) reads the
    // k-th attribute of REPLY, with OSTATUS at 0, so 1 is REGVERSION, 2 AUTOSTART, 6 ENABLESIP, 18
    // CISCOAXLPASSWORD and 19 SIPALLOWALLEXT.
    const QxRequest reply("<R>" + body + "</R>");
    EXPECT_EQ(reply.Attribute(0, 1), "2.5");
    EXPECT_EQ(reply.Attribute(0, 2), "False");
    // ENABLESIP and SIPALLOWALLEXT show a set flag as -1. AUTOSTART uses the True/False words
    // instead.
    EXPECT_EQ(reply.Attribute(0, 6), "-1");
    EXPECT_EQ(reply.Attribute(0, 18), "a&b\"c");
    EXPECT_EQ(reply.Attribute(0, 19), "-1");
    // The raw text holds the password escaped as &amp; and &quot;, while the parsed attribute
    // above has it back unescaped.
    EXPECT_NE(body.find("CISCOAXLPASSWORD=\"a&amp;b&quot;c\""), std::string::npos);
}

TEST_F(MainFunctions, PingAndUnknownCommands) {
    // The body starts non-empty to show that an unknown command clears it rather than leaving
    // earlier text behind.
    std::string body = "left over";
    mainCommands.ProcessMainCommand(Request("PINGSERVER"), body, db);
    EXPECT_EQ(body, "<STATUS OSTATUS=\"0\"></STATUS>");
    mainCommands.ProcessMainCommand(Request("NOSUCHCOMMAND"), body, db);
    EXPECT_EQ(body, "");
}

TEST_F(MainFunctions, SetOptionsChangesLoggingAndRewritesTheIniFile) {
    std::string body;
    // By the checks that follow, A sets the logging flag and B sets the extended logging flag.
    mainCommands.ProcessMainCommand(Request("SETOPTIONS", "<PARAMETERS A=\"False\" B=\"True\"/>"),
                                    body, db);
    EXPECT_EQ(body, "<STATUS OSTATUS=\"0\"></STATUS>");
    EXPECT_FALSE(store.Current().enableLogging);
    EXPECT_TRUE(store.Current().extendedLogging);  // not forced off as when loading the file
    const std::string ini = test::ReadWholeFile(SettingsFile());
    EXPECT_NE(ini.find("EnableLogging=0"), std::string::npos);
    EXPECT_NE(ini.find("ExtendedLogging=1"), std::string::npos);
}

TEST_F(MainFunctions, SetOptionsWithAWordThatIsNotABooleanChangesNothing) {
    std::string body;
    EXPECT_THROW(mainCommands.ProcessMainCommand(
                     Request("SETOPTIONS", "<PARAMETERS A=\"maybe\" B=\"1\"/>"), body, db),
                 RequestError);
    // A SETOPTIONS with no PARAMETERS element is refused with the same exception.
    EXPECT_THROW(mainCommands.ProcessMainCommand(Request("SETOPTIONS"), body, db), RequestError);
    EXPECT_TRUE(store.Current().enableLogging);
    // Neither refusal writes the ini file, so the file never comes into existence in the fresh
    // directory.
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

// The reply shows the settings that the key table marks for it, in the table's reply order.
TEST_F(MainFunctions, ConfigurationListsTheReplyKeysOfTheTableInOrder) {
    std::vector<std::pair<int, std::string>> expected;
    for (const SettingKey& key : SettingKeys()) {
        // Keys without a reply name are not shown. Sorting the (position, name) pairs gives the
        // order the reply must use.
        if (key.reply.name != nullptr) {
            expected.emplace_back(key.reply.position, key.reply.name);
        }
    }
    std::sort(expected.begin(), expected.end());

    std::string body;
    mainCommands.ProcessMainCommand(Request("GETCONFIGSETTINGS"), body, db);
    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string(body.c_str()));
    std::vector<std::string> shown;
    for (const pugi::xml_attribute attribute : reply.child("REPLY").attributes()) {
        shown.push_back(attribute.name());
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "OSTATUS");
    // OSTATUS comes from the command itself and has no key, so it is dropped before the
    // comparison.
    shown.erase(shown.begin());
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k], expected[k].second) << k;
    }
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
    // Empty text, other words, fractions, a leading blank and trailing letters are all refused.
    // Only True/False in any case and plain integers are read, and any non-zero integer, -1
    // included, counts as true.
    for (const char* refused : {"", "yes", "1.5", " 1", "Truee"}) {
        EXPECT_THROW(ReadBooleanText(refused), RequestError) << refused;
    }
}

}  // namespace
}  // namespace zentrana
