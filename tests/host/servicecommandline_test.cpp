#include <gtest/gtest.h>

#include <cstdlib>

#include "service/host/commandline.h"
#include "service/host/singleinstance.h"
#include "service/host/systemdunit.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

TEST(ServiceCommandLine, ReadsActionsHomeAndSilent) {
    const struct {
        std::vector<std::string> arguments;
        ServiceAction action;
        bool silent;
        std::string home;
    } cases[] = {
        {{}, ServiceAction::Run, false, ""},
        {{"--home", "/srv/zentrana"}, ServiceAction::Run, false, "/srv/zentrana"},
        {{"--home=/srv/z"}, ServiceAction::Run, false, "/srv/z"},
        {{"INSTALL", "SILENT", "--home", "/srv/z"}, ServiceAction::Install, true, "/srv/z"},
        {{"uninstall"}, ServiceAction::Uninstall, false, ""},
        {{"--help"}, ServiceAction::Help, false, ""},
        {{"--version"}, ServiceAction::Version, false, ""},
    };
    for (const auto& c : cases) {
        const ServiceCommandLine line = ParseServiceCommandLine(c.arguments);
        EXPECT_TRUE(line.error.empty()) << line.error;
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.silent, c.silent);
        EXPECT_EQ(line.home.value_or(""), c.home);
    }
}

TEST(ServiceCommandLine, RefusesWhatItDoesNotKnow) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--home"}, {"--home="}, {"--frobnicate"}, {"start"}}) {
        EXPECT_FALSE(ParseServiceCommandLine(arguments).error.empty()) << arguments[0];
    }
}

TEST(ServiceCommandLine, HomeComesFromTheOptionThenTheEnvironmentThenTheProgramFolder) {
    const std::filesystem::path program = "/opt/zentrana/bin/zentranasvc";
    ::unsetenv("ZENTRANA_HOME");
    EXPECT_EQ(ResolveProgramDir({}, program), "/opt/zentrana/bin");
    ::setenv("ZENTRANA_HOME", "/var/lib/zentrana", 1);
    EXPECT_EQ(ResolveProgramDir({}, program), "/var/lib/zentrana");
    ServiceCommandLine withHome;
    withHome.home = "/srv/other";
    EXPECT_EQ(ResolveProgramDir(withHome, program), "/srv/other");
    ::unsetenv("ZENTRANA_HOME");
}

TEST(SingleInstanceLock, TheSecondHolderOfTheSameFileIsRefused) {
    test::TempDir home;
    const auto file = home.path() / "zentranasvc.lock";
    {
        const SingleInstanceLock first(file);
        ASSERT_TRUE(first.Acquired());
        const SingleInstanceLock second(file);
        EXPECT_FALSE(second.Acquired());
    }
    const SingleInstanceLock afterwards(file);
    EXPECT_TRUE(afterwards.Acquired());
}

TEST(SystemdUnit, QuotesPathsSoThatSpacesAndSpecifiersSurvive) {
    const std::string unit = ServiceUnitText("/opt/zen trana/zentranasvc", "/srv/100%\"home\"");
    EXPECT_NE(unit.find("ExecStart=\"/opt/zen trana/zentranasvc\" --home "
                        "\"/srv/100%%\\\"home\\\"\"\n"),
              std::string::npos);
    EXPECT_NE(unit.find("WantedBy=multi-user.target"), std::string::npos);
}

TEST(SystemdUnit, InstallWritesAndUninstallRemovesTheUnit) {
    test::TempDir units;
    ::setenv("ZENTRANA_SYSTEMD_UNIT_DIR", units.path().c_str(), 1);
    ::setenv("ZENTRANA_SYSTEMCTL", "true", 1);
    const auto unit = units.path() / "zentranasvc.service";
    EXPECT_EQ(InstallService("/opt/zentrana/zentranasvc", "/srv/zentrana", true), 0);
    EXPECT_NE(test::ReadWholeFile(unit).find("--home \"/srv/zentrana\""), std::string::npos);
    EXPECT_EQ(UninstallService(true), 0);
    EXPECT_FALSE(std::filesystem::exists(unit));

    ::setenv("ZENTRANA_SYSTEMCTL", "false", 1);
    EXPECT_NE(InstallService("/opt/zentrana/zentranasvc", "/srv/zentrana", true), 0);
    ::unsetenv("ZENTRANA_SYSTEMD_UNIT_DIR");
    ::unsetenv("ZENTRANA_SYSTEMCTL");
}

}  // namespace
}  // namespace zentrana
