// Start-up on an empty home folder, the stop sequence and the single-instance guards.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <set>

#include "tests/e2e/servicefixture.h"

namespace zentrana::test {
namespace {

using E2eStartup = ServiceFixture;

// Masking out everything but permission bits lets the tests compare with exact sets such as
// owner_read | owner_write.
std::filesystem::perms Permissions(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// Builds the name that a log opened at that second would get, in local time with dots in place of
// colons.
std::string LocalLogFileName(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%d %H.%M.%S.log", &local);
    return name;
}

// The database is opened read-only, so the check cannot change it. If the open or the prepare
// fails, the result is an empty set and every table check fails.
std::set<std::string> TableNames(const std::filesystem::path& database) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1,
                           &statement, nullptr);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    // Called even when the open fails, because SQLite can hand back a handle that still has to be
    // released. A null handle is a no-op.
    sqlite3_close(db);
    return names;
}

// The text of a log line without its "yyyy-mm-dd hh:mm:ss " time stamp.
std::string WithoutTimeStamp(const std::string& line) {
    // Compiled once and anchored at the start. format_first_only removes just the leading stamp.
    static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
    return std::regex_replace(line, stamp, "", std::regex_constants::format_first_only);
}

TEST_F(E2eStartup, FreshHomeGetsAnIniFileWithEveryDefault) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const auto ini = ReadIni(Home() / "zentrana.ini");
    const std::pair<const char*, const char*> expected[] = {
        {"Main/Version", "1"},
        {"Main/AutoStart", "1"},
        {"Main/EnableLogging", "1"},
        {"Main/ExtendedLogging", "1"},
        {"Main/AppServerPort", "18350"},
        {"Main/WebAppServerEnabled", "0"},
        {"Main/WebAppServerPort", "17351"},
        {"Main/WebAppServerLocal", "1"},
        {"Main/EnableSIP", "0"},
        {"Main/SIPServerIP", ""},
        {"Main/SIPServerPort", "5060"},
        {"Main/AuthenticationMode", "0"},
        {"Main/AuthenticationPort", "0"},
        {"Main/CiscoAXLIP", ""},
        {"Main/CiscoAXLPort", "8443"},
        {"Main/CiscoAXLUser", ""},
        {"Main/CiscoAXLPassword", ""},
        {"SIP/SIPDomain", ""},
        {"SIP/SIPPREDELAY", "2000"},
        {"SIP/SIPPOSTDELAY", "1000"},
        {"SIP/SIPPACKETSIZE", "20"},
        {"SIP/SIPTrustedPeers", ""},
        {"SIP/SIPMediaTimeout", "30"},
        {"SIPDest/SIPDelay", "3"},
    };
    // ASSERT_NE stops before the end iterator would be dereferenced, and the key is named in every
    // failure.
    for (const auto& [key, value] : expected) {
        const auto found = ini.find(key);
        ASSERT_NE(found, ini.end()) << key << " is missing";
        EXPECT_EQ(found->second, value) << key;
    }
}

TEST_F(E2eStartup, SettingsLogsAndDatabaseAreForTheServiceUserOnly) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // Waiting for this line means the log and the database exist before their modes are read.
    ASSERT_TRUE(WaitForLog("Starting application server"));
    using std::filesystem::perms;
    EXPECT_EQ(Permissions(Home() / "zentrana.ini"), perms::owner_read | perms::owner_write);
    EXPECT_EQ(Permissions(LogFolder()), perms::owner_all);
    EXPECT_EQ(Permissions(Home() / "data-uni"), perms::owner_all);
    // Exactly one log file, so front() is the one the service opened.
    ASSERT_EQ(LogFiles().size(), 1u);
    EXPECT_EQ(Permissions(LogFiles().front()), perms::owner_read | perms::owner_write);
    EXPECT_EQ(Permissions(Home() / "data-uni" / "Zentrana.db"),
              perms::owner_read | perms::owner_write);
}

TEST_F(E2eStartup, OneLogFileNamedAfterItsOpeningTimeStartsWithTheHeader) {
    // The service may name its log after any second between these two readings, so every such
    // second's name is accepted.
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(WaitForLog("Extended Logging: "));

    const auto files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    std::set<std::string> possibleNames;
    for (std::time_t t = before; t <= after; ++t) {
        possibleNames.insert(LocalLogFileName(t));
    }
    EXPECT_TRUE(possibleNames.count(files.front().filename().string())) << files.front().filename();

    char hostName[256] = {};
    ::gethostname(hostName, sizeof hostName - 1);
    const std::vector<std::string> header = {
        "Build Number: 2g", std::string("Computer Name: ") + hostName, "Extended Logging: True"};
    const auto lines = Lines(NewestLog());
    auto position = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        // rfind(..., 0) == 0 tests for a prefix. Size above 18, the prefix length, requires a
        // non-empty version after it.
        return line.rfind("Zentrana Version: ", 0) == 0 && line.size() > 18;
    });
    ASSERT_NE(position, lines.end()) << NewestLog();
    // The three header lines must directly follow the version line, in this order.
    for (const std::string& expected : header) {
        ++position;
        ASSERT_NE(position, lines.end()) << NewestLog();
        EXPECT_EQ(*position, expected);
    }
}

TEST_F(E2eStartup, FreshHomeGetsTheDatabaseWithEveryTable) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const auto tables = TableNames(Home() / "data-uni" / "Zentrana.db");
    for (const char* table : {"allowedextensions", "ciscophone", "ciscocm", "ciscophonezone",
                              "ciscozone", "localsip", "siplocaloutext", "zone", "zoneplayer"}) {
        EXPECT_TRUE(tables.count(table)) << table;
    }
}

TEST_F(E2eStartup, SigtermEndsWithStatusZeroAfterTheStopLines) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The answered ping shows the service was fully up before the stop.
    ASSERT_EQ(Ask(Request("MAIN", "PINGSERVER")), Reply("MAIN", "PINGSERVER", kStatusOkBody));

    ASSERT_EQ(StopService(), 0) << Service().StandardError();
    const auto lines = Lines(NewestLog());
    ASSERT_GE(lines.size(), 3u);
    // The last three log lines must be the stop lines, in order, with their time stamps removed.
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(WithoutTimeStamp(tail[0]), "Stopping application service");
    EXPECT_EQ(WithoutTimeStamp(tail[1]), "Freeing application service");
    EXPECT_EQ(WithoutTimeStamp(tail[2]), "Freeing DeviceManager objects");
    // After exit the console port must no longer answer.
    EXPECT_FALSE(PortAnswers(kConsolePort));
}

TEST_F(E2eStartup, ADatabaseThatCannotBeOpenedEndsTheServiceWithAFailureStatus) {
    // A dangling link where the database folder belongs: the service cannot set up its
    // database, and systemd restarts only a service that says it failed.
    std::filesystem::create_symlink(Home() / "nowhere" / "deeper", Home() / "data-uni");
    // Spawned directly rather than through StartService, since the service is expected to exit.
    // WaitExit gives no value if it is still running after 10 s.
    auto service = Spawn(Home());
    const auto status = service->WaitExit(Milliseconds(10000));
    ASSERT_TRUE(status.has_value()) << "the service kept running without its database";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(NewestLog().find("Error initializing database"), std::string::npos);
}

// A service that answered PINGSERVER and failed every command would look healthy and not be.
TEST_F(E2eStartup, ABrokenDatabaseIsRefusedAndLeftAsItIs) {
    // A first run creates a valid database. Stopping it leaves the file complete for copying.
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(WaitForLog("Starting application server"));
    ASSERT_EQ(StopService(), 0);
    const auto file = Home() / "data-uni" / "Zentrana.db";
    const std::string good = ReadWholeFile(file);
    // The file must reach past its first 4096-byte page for the corrupted variant to exist.
    ASSERT_GT(good.size(), 4096u);
    std::string corrupt = good;
    // Every page after the first: the schema reads, the tables do not.
    for (std::size_t at = 4096; at < corrupt.size(); ++at) {
        // Bytes depend on their offset, so pages cannot repeat each other. For example, offset
        // 4097 gives 28679, which is 0x07 as a char.
        corrupt[at] = static_cast<char>(at * 7);
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a database", std::string(8192, 'x')},
        {"truncated", good.substr(0, 1500)},
        {"corrupt pages", corrupt},
    };
    for (const auto& c : cases) {
        // Any journal files left from the previous case are removed, so only the written bytes are
        // seen.
        std::filesystem::remove(Home() / "data-uni" / "Zentrana.db-wal");
        std::filesystem::remove(Home() / "data-uni" / "Zentrana.db-shm");
        WriteWholeFile(file, c.bytes);
        auto service = Spawn(Home());
        const auto status = service->WaitExit(Milliseconds(10000));
        ASSERT_TRUE(status.has_value()) << c.what << ": the service kept running";
        EXPECT_EQ(*status, 1) << c.what;
        // The refused file must stay byte for byte as written, neither repaired nor replaced.
        EXPECT_EQ(ReadWholeFile(file), c.bytes) << c.what;
        EXPECT_NE(
            service->StandardError().find("the database " + file.string() + " cannot be used: "),
            std::string::npos)
            << c.what << ": " << service->StandardError();
    }
}

TEST_F(E2eStartup, AHomeFolderThatCannotBeMadeIsNamedNotTakenForAnotherInstance) {
    // A plain file where a folder is needed makes creating the home fail with "Not a directory".
    WriteWholeFile(Home() / "plain-file", "");
    const auto home = Home() / "plain-file" / "home";
    auto service = Spawn(home);
    const auto status = service->WaitExit(Milliseconds(10000));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    // The whole standard error must be this one line, naming the folder, and not a message about
    // another instance.
    EXPECT_EQ(service->StandardError(),
              "zentranasvc: cannot make the home folder " + home.string() + ": Not a directory\n");
}

TEST_F(E2eStartup, SecondInstanceOnTheSameHomeEndsBeforeTouchingAnything) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(WaitForLog("Starting application server"));
    const auto logsBefore = LogFiles();
    // Snapshots taken before the second start, to show that it changed nothing.
    const std::string iniBefore = ReadWholeFile(Home() / "zentrana.ini");

    auto second = Spawn(Home());
    const auto status = second->WaitExit(Milliseconds(10000));
    ASSERT_TRUE(status.has_value()) << "the second instance is still running";
    EXPECT_NE(*status, 0);

    EXPECT_EQ(LogFiles(), logsBefore);
    EXPECT_EQ(ReadWholeFile(Home() / "zentrana.ini"), iniBefore);
    const std::string log = NewestLog();
    std::size_t headers = 0;
    // Counts every occurrence of the header line in the newest log. A second one would mean the
    // second instance logged there.
    for (std::size_t at = log.find("Build Number: 2g"); at != std::string::npos;
         at = log.find("Build Number: 2g", at + 1)) {
        ++headers;
    }
    EXPECT_EQ(headers, 1u) << "the second instance wrote into the first one's log";
    // The first instance must still answer after the second has exited.
    EXPECT_EQ(Ask(Request("MAIN", "PINGSERVER")), Reply("MAIN", "PINGSERVER", kStatusOkBody));
}

TEST_F(E2eStartup, SecondInstanceOnAnotherHomeEndsWhileTheConsolePortIsTaken) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // A separate empty home, so only the console port held by the first service can stop the
    // second.
    TempDir otherHome;

    auto second = Spawn(otherHome.path());
    const auto status = second->WaitExit(Milliseconds(10000));
    ASSERT_TRUE(status.has_value()) << "the second instance is still running";
    EXPECT_NE(*status, 0);

    // Nothing may be created in the other home, so the port check comes before any setup.
    for (const char* name : {"zentrana.ini", "logs", "data-uni"}) {
        EXPECT_FALSE(std::filesystem::exists(otherHome.path() / name)) << name;
    }
    EXPECT_EQ(Ask(Request("MAIN", "PINGSERVER")), Reply("MAIN", "PINGSERVER", kStatusOkBody));
}

}  // namespace
}  // namespace zentrana::test
