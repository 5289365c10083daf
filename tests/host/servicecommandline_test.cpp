/*
 * Tests the service's command-line parsing, home-folder resolution, single-instance lock, systemd
 * unit text, install and uninstall, home ownership and allowed homes, and account-name rules. The
 * install tests set environment variables that point the unit folder at a temporary directory and
 * replace systemctl and useradd with the true and false commands, so no real unit or account is
 * touched. Each test that sets a variable removes it afterwards, because the process environment
 * is shared with every later test.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "service/host/commandline.h"
#include "service/host/serviceaccount.h"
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
        std::string user = "zentrana";
    } cases[] = {
        {{}, ServiceAction::Run, false, ""},
        {{"--home", "/srv/zentrana"}, ServiceAction::Run, false, "/srv/zentrana"},
        {{"--home=/srv/z"}, ServiceAction::Run, false, "/srv/z"},
        {{"INSTALL", "SILENT", "--home", "/srv/z"}, ServiceAction::Install, true, "/srv/z"},
        {{"install", "--user", "paging"}, ServiceAction::Install, false, "", "paging"},
        {{"install", "--user=paging"}, ServiceAction::Install, false, "", "paging"},
        {{"uninstall"}, ServiceAction::Uninstall, false, ""},
        {{"--help"}, ServiceAction::Help, false, ""},
        {{"--version"}, ServiceAction::Version, false, ""},
    };
    // user falls back to zentrana when a case names none. Action words match regardless of case,
    // SILENT is a word of its own rather than an option, and both --home forms are accepted.
    for (const auto& c : cases) {
        const ServiceCommandLine line = ParseServiceCommandLine(c.arguments);
        EXPECT_TRUE(line.error.empty()) << line.error;
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.silent, c.silent);
        EXPECT_EQ(line.home.value_or(""), c.home);
        EXPECT_EQ(line.user, c.user);
    }
}

TEST(ServiceCommandLine, RefusesWhatItDoesNotKnow) {
    // An option without a value, an option with an empty value, an unknown option and an unknown
    // action each give a non-empty error.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--home"}, {"--home="}, {"--user"}, {"--user="}, {"--frobnicate"}, {"start"}}) {
        EXPECT_FALSE(ParseServiceCommandLine(arguments).error.empty()) << arguments[0];
    }
}

TEST(ServiceCommandLine, HomeComesFromTheOptionThenTheEnvironmentThenTheProgramFolder) {
    const std::filesystem::path program = "/opt/zentrana/bin/zentranasvc";
    ::unsetenv("ZENTRANA_HOME");
    // With neither the option nor the variable set, the home is the folder holding the program.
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
        // The second lock is refused even though the same process holds the first.
        const SingleInstanceLock second(file);
        EXPECT_FALSE(second.Acquired());
        // The message names the folder that holds the lock file, not the file itself.
        EXPECT_EQ(second.failure(),
                  "another instance is already running on " + home.path().string());
    }
    // Leaving the scope releases the first lock, so a new holder succeeds.
    const SingleInstanceLock afterwards(file);
    EXPECT_TRUE(afterwards.Acquired());
}

// A home folder the service may not write is not "another instance is already running".
TEST(SingleInstanceLock, ALockFileThatCannotBeCreatedSaysSo) {
    test::TempDir home;
    const auto file = home.path() / "missing" / "zentranasvc.lock";
    const SingleInstanceLock lock(file);
    EXPECT_FALSE(lock.Acquired());
    // The message carries the system error text, here "No such file or directory" for the missing
    // folder.
    EXPECT_EQ(lock.failure(), "cannot create " + file.string() + ": No such file or directory");
}

TEST(SystemdUnit, QuotesPathsSoThatSpacesAndSpecifiersSurvive) {
    const std::string unit =
        ServiceUnitText("/opt/zen trana/zentranasvc", "/srv/100%\"home\"", "paging", "audio");
    // The expected home has % doubled so that systemd reads it as a literal percent, each quote
    // escaped with a backslash, and the whole path in quotes.
    const std::string quotedHome = "\"/srv/100%%\\\"home\\\"\"";
    EXPECT_NE(unit.find("ExecStart=\"/opt/zen trana/zentranasvc\" --home " + quotedHome + "\n"),
              std::string::npos);
    EXPECT_NE(unit.find("ReadWritePaths=" + quotedHome + "\n"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=multi-user.target"), std::string::npos);
    // Any @ZENTRANA_ marker left over means a template field was not filled in.
    EXPECT_EQ(unit.find("@ZENTRANA_"), std::string::npos) << "a placeholder was left in:\n" << unit;
}

TEST(SystemdUnit, RunsTheServiceUnprivilegedAndConfined) {
    const std::string unit =
        ServiceUnitText("/usr/sbin/zentranasvc", "/var/lib/zentrana", "zentrana", "zentrana");
    for (const char* line :
         {"User=zentrana\n", "Group=zentrana\n", "NoNewPrivileges=yes\n", "ProtectSystem=strict\n",
          "ProtectHome=yes\n", "PrivateTmp=yes\n", "CapabilityBoundingSet=CAP_SYS_NICE\n",
          "AmbientCapabilities=CAP_SYS_NICE\n",
          "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n", "LimitNOFILE=65536\n",
          "Restart=on-failure\n"}) {
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    }
    // Real-time scheduling is what the one capability is kept for.
    EXPECT_EQ(unit.find("RestrictRealtime=yes"), std::string::npos);
}

class ServiceInstall : public ::testing::Test {
  protected:
    // true stands in for a systemctl that always succeeds, and false for a useradd that always
    // fails.
    void SetUp() override {
        ::setenv("ZENTRANA_SYSTEMD_UNIT_DIR", units_.path().c_str(), 1);
        ::setenv("ZENTRANA_SYSTEMCTL", "true", 1);
        // Never create an account on the machine that runs the tests.
        ::setenv("ZENTRANA_USERADD", "false", 1);
    }
    void TearDown() override {
        ::unsetenv("ZENTRANA_SYSTEMD_UNIT_DIR");
        ::unsetenv("ZENTRANA_SYSTEMCTL");
        ::unsetenv("ZENTRANA_USERADD");
    }
    // Uses the running account so that install can succeed without creating one.
    static std::string CurrentUser() { return ::getpwuid(::getuid())->pw_name; }

    test::TempDir units_;
    test::TempDir home_;
    // Declared after units_, so units_ is built first and its path is ready for this initializer.
    std::filesystem::path unit_ = units_.path() / "zentranasvc.service";
};

TEST_F(ServiceInstall, WritesTheUnitForTheAccountAndUninstallRemovesIt) {
    const auto home = home_.path() / "data";
    // The data folder does not exist yet. Install must create it with mode 0700 and put it,
    // quoted, on the unit's command line.
    EXPECT_EQ(InstallService("/opt/zentrana/zentranasvc", home, CurrentUser(), true), 0);
    const std::string unit = test::ReadWholeFile(unit_);
    EXPECT_NE(unit.find("--home \"" + home.string() + "\""), std::string::npos);
    EXPECT_NE(unit.find("User=" + CurrentUser() + "\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(home).permissions(), std::filesystem::perms::owner_all);

    EXPECT_EQ(UninstallService(true), 0);
    EXPECT_FALSE(std::filesystem::exists(unit_));
}

TEST_F(ServiceInstall, FailsWithoutWritingAUnitWhenTheAccountCannotBeHad) {
    // A missing account, which useradd cannot create here, and names with a semicolon or a leading
    // hyphen all fail before any unit is written.
    for (const std::string user : {"nosuchzentranauser", "Bad;name", "-rf"}) {
        EXPECT_NE(InstallService("/opt/zentrana/zentranasvc", home_.path(), user, true), 0) << user;
        EXPECT_FALSE(std::filesystem::exists(unit_)) << user;
    }
}

TEST_F(ServiceInstall, FailsWhenSystemdCannotEnableTheUnit) {
    ::setenv("ZENTRANA_SYSTEMCTL", "false", 1);
    // A failing systemctl must make install report failure.
    EXPECT_NE(InstallService("/opt/zentrana/zentranasvc", home_.path(), CurrentUser(), true), 0);
}

TEST(ServiceHome, BecomesTheAccountsWithoutFollowingLinks) {
    test::TempDir root;
    const auto home = root.path() / "home";
    std::filesystem::create_directories(home / "logs");
    std::ofstream(home / "logs" / "zentrana.log") << "x";
    // A link to / sits inside the tree whose ownership is changed.
    std::filesystem::create_symlink("/", home / "everything");
    std::filesystem::permissions(home, std::filesystem::perms(0755));

    // Giving the home to the running account needs no privilege.
    const auto account = FindServiceAccount(::getpwuid(::getuid())->pw_name);
    ASSERT_TRUE(account);
    std::string error;
    ASSERT_TRUE(MakeHomeOwnedBy(home, *account, error)) << error;
    // The mode was 0755 before and must be 0700 after.
    EXPECT_EQ(std::filesystem::status(home).permissions(), std::filesystem::perms::owner_all);
}

TEST(ServiceHome, IsNeverASystemFolderNorTheProgramsOwn) {
    const struct {
        const char* home;
        bool allowed;
    } cases[] = {
        {"/var/lib/zentrana", true},
        {"/srv/zentrana/data", true},
        {"/opt/zentrana/bin-data", true},
        {"/", false},
        {"/etc", false},
        {"/usr/", false},
        {"/opt/zentrana", false},
        {"/opt/zentrana/bin", false},
        {"/opt/zentrana/bin/../bin", false},
    };
    // An empty reason means the home is allowed. bin-data shares the program folder's name as a
    // text prefix but is a sibling folder, so it is allowed. The program folder, its parent, a
    // path with .. that leads back to it, /, and system folders with or without a trailing slash
    // are refused.
    for (const auto& c : cases) {
        EXPECT_EQ(WhyNotAHome(c.home, "/opt/zentrana/bin/zentranasvc").empty(), c.allowed)
            << c.home;
    }
}

TEST_F(ServiceInstall, RefusesToGiveTheProgramsFolderToTheAccount) {
    const auto program = home_.path() / "bin" / "zentranasvc";
    // Using the program's own folder as the home fails, and no unit is written.
    EXPECT_NE(InstallService(program, program.parent_path(), "someone", true), 0);
    EXPECT_FALSE(std::filesystem::exists(unit_));
}

TEST(ServiceAccountName, TakesOnlyPlainNames) {
    // Lower-case letters, digits, underscore and hyphen pass. An empty name, upper case, a leading
    // digit or hyphen, a space, a semicolon, a slash and the 33-character name all fail.
    for (const char* name : {"zentrana", "_paging", "svc-01"}) {
        EXPECT_TRUE(IsValidAccountName(name)) << name;
    }
    for (const char* name :
         {"", "Zentrana", "1abc", "-x", "a b", "a;b", "a/b", "abcdefghijklmnopqrstuvwxyz0123456"}) {
        EXPECT_FALSE(IsValidAccountName(name)) << name;
    }
}

}  // namespace
}  // namespace zentrana
