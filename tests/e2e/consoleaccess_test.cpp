// Which local accounts the console port serves, with real accounts made for the test.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/e2e/servicefixture.h"

namespace zentrana::test {
namespace {

namespace fs = std::filesystem;

// A program on PATH or in the system's administration folders (useradd and groupadd live in
// sbin, which an ordinary PATH lacks); empty when it is not installed.
fs::path FindAdminProgram(const std::string& name) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// A throwaway account and group, removed again however the test ends.
class E2eConsoleAccess : public ServiceFixture {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "creating a test account with useradd needs root";
        }
        for (const char* name :
             {"useradd", "userdel", "groupadd", "groupdel", "gpasswd", "setpriv"}) {
            tools_[name] = FindAdminProgram(name);
            if (tools_[name].empty()) {
                GTEST_SKIP() << name << " is not installed";
            }
        }
        const std::string suffix = std::to_string(::getpid() % 100000);
        account_ = "zentest" + suffix;
        group_ = "zenadmins" + suffix;
        ASSERT_EQ(Run({"groupadd", group_}), 0) << "groupadd " << group_;
        groupMade_ = true;
        ASSERT_EQ(Run({"useradd", "-M", "-s", "/usr/sbin/nologin", account_}), 0)
            << "useradd " << account_;
        accountMade_ = true;
    }

    void TearDown() override {
        if (accountMade_) {
            EXPECT_EQ(Run({"userdel", account_}), 0) << "userdel " << account_;
        }
        if (groupMade_) {
            EXPECT_EQ(Run({"groupdel", group_}), 0) << "groupdel " << group_;
        }
    }

    // Runs one of the tools; its exit status.
    int Run(std::vector<std::string> argv) {
        argv[0] = tools_.at(argv[0]).string();
        ChildProcess child(argv, output_.path());
        return child.WaitExit(kWait).value_or(-1);
    }

    // zentranactl run as the test account, with none of root's groups.
    CtlResult CtlAsAccount(const std::vector<std::string>& arguments) {
        const passwd* entry = ::getpwnam(account_.c_str());
        if (entry == nullptr) {
            ADD_FAILURE() << "no account " << account_;
            return {};
        }
        std::vector<std::string> argv{
            tools_.at("setpriv").string(), "--reuid=" + std::to_string(entry->pw_uid),
            "--regid=" + std::to_string(entry->pw_gid), "--clear-groups", ReachableCtl().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess ctl(argv, output_.path());
        CtlResult result;
        result.status = ctl.WaitExit(kWait).value_or(-1);
        result.output = ctl.StandardOutput();
        lastError_ = ctl.StandardError();
        return result;
    }

    // A copy of zentranactl in a folder that every account may enter.
    fs::path ReachableCtl() {
        const fs::path copy = programs_.path() / "zentranactl";
        if (!fs::exists(copy)) {
            fs::copy_file(CtlProgram(), copy);
            fs::permissions(programs_.path(), fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
        }
        return copy;
    }

    std::string account_;
    std::string group_;
    std::string lastError_;
    TempDir output_;
    TempDir programs_;

  private:
    std::map<std::string, fs::path> tools_;
    bool accountMade_ = false;
    bool groupMade_ = false;
};

TEST_F(E2eConsoleAccess, AnAccountOutsideTheConsoleGroupIsRefusedUntilAddedToIt) {
    WriteWholeFile(Home() / "zentrana.ini", "[Main]\nConsoleGroup=" + group_ + "\n");
    ASSERT_NO_FATAL_FAILURE(StartService());

    const auto refused = CtlAsAccount({"MAIN", "PINGSERVER"});
    EXPECT_EQ(refused.status, 5);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(lastError_, "zentranactl: " + account_ +
                              " is not allowed to manage Zentrana. Ask an administrator to add "
                              "this account to the group zentrana.\n");
    EXPECT_TRUE(WaitForLog("Refused console connection of account " + account_));

    ASSERT_EQ(Run({"gpasswd", "-a", account_, group_}), 0);
    const auto served = CtlAsAccount({"MAIN", "PINGSERVER"});
    EXPECT_EQ(served.status, 0) << lastError_;
    EXPECT_EQ(served.output, kPingReply + "\n");
}

// Root is served whatever the group (the other end-to-end tests rely on it, too).
TEST_F(E2eConsoleAccess, RootIsServedWhenTheConsoleGroupDoesNotExist) {
    WriteWholeFile(Home() / "zentrana.ini", "[Main]\nConsoleGroup=no-such-group\n");
    ASSERT_NO_FATAL_FAILURE(StartService());
    EXPECT_EQ(RunCtl({"MAIN", "PINGSERVER"}).status, 0);
}

}  // namespace
}  // namespace zentrana::test
