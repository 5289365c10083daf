// The running service refuses values it cannot use, answers every request, and keeps the checks
// that guard a change when two consoles change the same records at once.
#include <array>
#include <barrier>
#include <thread>

#include "tests/e2e/servicefixture.h"

namespace zentrana::test {
namespace {

// Fixture with two shorthands: Command builds and sends a request and returns the raw reply text
// for comparison with Reply, and Ini reads zentrana.ini under Home() as a key/value map so that
// the settings can be compared before and after.
class E2eValidation : public ServiceFixture {
  protected:
    std::string Command(const std::string& object, const std::string& command,
                        const std::vector<std::string>& values) {
        return Ask(BuildRequest(object, command, values));
    }
    std::map<std::string, std::string> Ini() const { return ReadIni(Home() / "zentrana.ini"); }
};

// Each refused command must answer with exactly its own status body, and the ini file, the
// authentication port and the empty zone and phone lists then show that none of them changed
// anything.
TEST_F(E2eValidation, RefusedValuesGetTheirErrorAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The service opens the authentication port in its own time after the console port.
    ASSERT_TRUE(WaitForPortState(kAuthenticationPort, true, kWait));
    // Taken before any command, so the final comparison covers every refused command, the
    // SETOPTIONS one included.
    const auto iniBefore = Ini();
    // Each case puts one value out of what its command takes: a port of 99999 or 70000, a call
    // manager id of "first", a port of "port", "yes" for a True or False option, a TTL of 300, or
    // an 11-character extension against a limit of 10.
    const struct {
        const char* object;
        const char* command;
        std::vector<std::string> values;
        std::string body;
    } cases[] = {
        {"DEVICEMANAGER",
         "AUTHSERVERSETOPTIONS",
         {"0", "99999"},
         Status(-3201, "Warning: Authentication mode/port is invalid")},
        {"DEVICEMANAGER",
         "AUTHSERVERSETOPTIONS",
         {"3", "8104"},
         Status(-3201, "Warning: Authentication mode/port is invalid")},
        {"DEVICEMANAGER",
         "AXLSETOPTIONS",
         {"cucm", "70000", "axl", "pw"},
         Status(-3201, "Warning: Invalid AXL port")},
        {"DEVICEMANAGER",
         "EDITCISCOCM",
         {"first", "10.0.0.1", "8443", "axl", "pw"},
         Status(-1572, "Invalid call manager id")},
        {"DEVICEMANAGER",
         "EDITCISCOCM",
         {"0", "10.0.0.1", "port", "axl", "pw"},
         Status(-1572, "Invalid port value")},
        {"DEVICEMANAGER",
         "SETADOPTIONS",
         {"yes", "false", "e.wav", "p.wav"},
         Status(-3201,
                "Warning: Invalid value for playing a file for extension dialing (True or False)")},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {"Lobby", "239.1.1.1", "20480", "127.0.0.1", "300", "50"},
         Status(-1572, "Invalid TTL Value")},
        {"DEVICEMANAGER",
         "ADDCISCOPHONE",
         {"Desk", "12345678901", "127.0.0.2", "", "", "-1"},
         Status(-1572, "Value too long for phoneextension (at most 10 characters)")},
    };
    // EXPECT rather than ASSERT, so every case is tried and reported, and the command name tells
    // which one failed.
    for (const auto& c : cases) {
        EXPECT_EQ(Command(c.object, c.command, c.values), Reply(c.object, c.command, c.body))
            << c.command;
    }
    // A logging option that is no Boolean: an error, and the options stay as they were.
    const std::string options = Command("MAIN", "SETOPTIONS", {"maybe", "0"});
    // The text of this error is not pinned: the check needs only that it is an error reply with
    // the QXAPPSERVER root.
    EXPECT_TRUE(IsErrorReply(options)) << options;
    EXPECT_EQ(MessageRoot(options), "QXAPPSERVER");

    // Any refused value that had been stored would show here as a changed or added key.
    EXPECT_EQ(Ini(), iniBefore);
    // The authentication server stayed put: a refused value that moved it would have closed it.
    EXPECT_FALSE(WaitForPortState(kAuthenticationPort, false, kAbsenceWait));
    // The ADDCISCOZONE and ADDCISCOPHONE cases left no record, so both lists count 0.
    EXPECT_EQ(Command("DEVICEMANAGER", "LISTCISCOZONES", {}),
              Reply("DEVICEMANAGER", "LISTCISCOZONES", "<COUNT>0</COUNT>"));
    EXPECT_EQ(Command("DEVICEMANAGER", "LISTCISCOPHONES", {}),
              Reply("DEVICEMANAGER", "LISTCISCOPHONES", "<COUNT>0</COUNT>"));
    EXPECT_EQ(StopService(), 0);
}

// ZONEMANAGER commands of two consoles run at the same time in the service.
TEST_F(E2eValidation, OfTwoConsolesGivingTheSameSipCodeAtOnceExactlyOneSucceeds) {
    constexpr int kRounds = 30;
    ASSERT_NO_FATAL_FAILURE(StartService());
    // Two separate connections, so that the two requests of a round are handled at the same time
    // and not one after the other on one connection.
    std::array<ConsoleClient, 2> consoles;
    for (auto& console : consoles) {
        console.Connect("127.0.0.1", kConsolePort, kWait);
    }
    std::array<std::vector<std::string>, 2> replies;
    // The barrier for two threads is passed once per round, so both threads send their requests
    // for round n together and neither gets a round ahead.
    std::barrier roundStart(2);
    const auto addZones = [&](int who) {
        for (int round = 0; round < kRounds; ++round) {
            // The names differ between consoles and the SIP code is the round number, so only the
            // code clashes: in round 3, "Zone 0.3" and "Zone 1.3" both ask for code 3.
            const std::string request =
                BuildRequest("ZONEMANAGER", "ADDZONE",
                             {"Zone " + std::to_string(who) + "." + std::to_string(round),
                              std::to_string(round)});
            roundStart.arrive_and_wait();
            // value_or turns a timeout into a reply that is not ok, so it counts as a failure
            // instead of ending the thread, and each thread writes only its own vector.
            replies[who].push_back(consoles[who].Request(request, kWait).value_or("no reply"));
        }
    };
    std::thread first(addZones, 0);
    std::thread second(addZones, 1);
    // Both threads are joined before any reply is read.
    first.join();
    second.join();

    const std::string ok = Reply("ZONEMANAGER", "ADDZONE", kStatusOkBody);
    for (int round = 0; round < kRounds; ++round) {
        // Zero means both consoles were refused and two means both passed the duplicate check:
        // either way the round fails.
        const int successes = (replies[0][round] == ok ? 1 : 0) + (replies[1][round] == ok ? 1 : 0);
        EXPECT_EQ(successes, 1) << "round " << round << ": " << replies[0][round] << " / "
                                << replies[1][round];
    }
    const std::string zones = Command("ZONEMANAGER", "LISTZONES", {});
    // One zone per round, so the count must be kRounds (30), whichever console won each round.
    EXPECT_NE(zones.find("<COUNT>" + std::to_string(kRounds) + "</COUNT>"), std::string::npos)
        << zones;
    EXPECT_EQ(StopService(), 0);
}

}  // namespace
}  // namespace zentrana::test
