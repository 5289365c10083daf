// zentranactl against the running service.
#include "tests/e2e/servicefixture.h"

namespace zentrana::test {
namespace {

using E2eCtl = ServiceFixture;

// The expected text is the reply the fixture builds for a successful ping, followed by exactly one
// newline from the tool.
TEST_F(E2eCtl, PrintsTheReplyAndExitsZero) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const auto result = RunCtl({"MAIN", "PINGSERVER"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, Reply("MAIN", "PINGSERVER", kStatusOkBody) + "\n");
}

TEST_F(E2eCtl, RawSendsTheRequestFromStandardInput) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // With --raw the request is read from standard input rather than built from words.
    const auto result = RunCtl({"--raw"}, Request("MAIN", "GETCONFIGSETTINGS"));
    EXPECT_EQ(result.status, 0);
    const std::string replyStart =
        "<QXAPPSERVER><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND "
        "NAME=\"GETCONFIGSETTINGS\"></QXCOMMAND><REPLY OSTATUS=\"O\" ";
    // rfind at position 0 can only match at the very start, so this is a prefix test. Only the
    // reply up to its status attribute is fixed here.
    EXPECT_EQ(result.output.rfind(replyStart, 0), 0u) << result.output;
}

TEST_F(E2eCtl, ParametersBecomeTheAttributesOfTheRequest) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The two parameters map in order to the ini file the service writes: True becomes "1" for
    // EnableLogging and False becomes "0" for ExtendedLogging.
    const auto result = RunCtl({"MAIN", "SETOPTIONS", "True", "False"});
    EXPECT_EQ(result.status, 0);
    const auto ini = ReadIni(Home() / "zentrana.ini");
    EXPECT_EQ(ini.at("Main/EnableLogging"), "1");
    EXPECT_EQ(ini.at("Main/ExtendedLogging"), "0");
}

TEST_F(E2eCtl, WithoutAServiceExitsThree) {
    // The port must be free so that no service from an earlier test answers. Status 3 with no
    // output is the result when nothing answers within the 2000 ms timeout.
    ASSERT_TRUE(WaitForPortState(kConsolePort, false, Milliseconds(10000)))
        << "port " << kConsolePort << " is taken by another program";
    const auto result = RunCtl({"--timeout", "2000", "MAIN", "PINGSERVER"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "");
}

// A misspelt object or command would reach the service and come back as a plain success.
TEST_F(E2eCtl, AMisspeltNameIsRefusedBeforeAnythingIsSent) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const struct {
        std::vector<std::string> words;
        int status;
    } cases[] = {
        {{"MAIN", "PINGSERVR"}, 4},
        {{"DEVICEMANGER", "LISTPAGES"}, 4},
        {{"main", "PINGSERVER"}, 4},
        {{"DEVICEMANAGER", "LISTPAGES"}, 0},
    };
    // The first three cases are off by one letter or by case, and each must give status 4 with
    // nothing printed. The correctly spelt last case gives 0 and may print.
    for (const auto& c : cases) {
        const auto result = RunCtl(c.words);
        EXPECT_EQ(result.status, c.status) << c.words[0] << " " << c.words[1];
        if (c.status != 0) {
            EXPECT_EQ(result.output, "") << c.words[0] << " " << c.words[1];
        }
    }
    // The misspelt command never showing up in the log shows that it was not sent.
    EXPECT_FALSE(WaitForLog("PINGSERVR", kAbsenceWait));
}

}  // namespace
}  // namespace zentrana::test
