/*
 * Tests TSIPManager against a real database and UDP sockets. The fixture starts a manager on a
 * test loop, with one of its own UDP peers as the default SIP server. Extensions go into the local
 * SIP table before Start, or through the manager's methods after it. The tests then read the
 * REGISTERs and call answers the peers receive, the lists the manager reports, and the
 * notifications it sends. Relay creation and local address lookup are replaced by hooks, so no
 * media or interface lookup is involved.
 */
#include "service/sip/sipextension.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/host/settings.h"
#include "service/host/settingsstore.h"
#include "service/protocol/envelope.h"
#include "service/storage/allowedextensiontable.h"
#include "service/storage/globaldb.h"
#include "service/storage/localsiptable.h"
#include "service/storage/threaddb.h"
#include "tests/sip/sippeer.h"
#include "tests/storage/storagefixture.h"

namespace zentrana {
namespace {

using test::HeaderValue;

// Notifications are compared as exact strings, so counts below match only these two messages.
const std::string kExtensionUpdated = BuildNotification("DEVICEMANAGER", "SIPEXTENSIONUPDATED");
const std::string kAllowedUpdated =
    BuildNotification("DEVICEMANAGER", "SIPALLOWEDEXTENSIONUPDATED");

// The extension a REGISTER is for, from its To line.
std::string RegisteredExtension(const std::string& text) {
    const std::string to = HeaderValue(text, "To");
    const std::size_t start = to.find("sip:");
    return start == std::string::npos ? "" : to.substr(start + 4, to.find('@') - start - 4);
}

int ContactPort(const std::string& text) {
    const std::string contact = HeaderValue(text, "Contact");
    const std::size_t colon = contact.rfind(':');
    return std::stoi(contact.substr(colon + 1));
}

// A database, a default SIP server that is a socket of the test, and a manager on a loop of
// the test.
class SipManagerTest : public test::StorageTest {
  protected:
    // Settings point the default server at registrar_ and switch SIP on before the manager is
    // built. The notification callback takes the mutex because the manager calls it on the loop
    // thread while tests read on their own.
    void SetUp() override {
        StorageTest::SetUp();
        InitDatabase();
        db_ = std::make_unique<TThreadDB>();
        Settings initial = DefaultSettings(Dir());
        initial.sipServerIp = "127.0.0.1";
        initial.sipServerPort = registrar_.port();
        initial.enableSip = true;
        settings_ = std::make_unique<SettingsStore>(initial, Dir() / "zentrana.ini");
        SipManagerHooks hooks;
        hooks.relays = [this](const CallerMedia& media, int zoneid, const LiveCall& call,
                              std::shared_ptr<TRTPReceiveQX> previous) {
            return relays_.Create(media, zoneid, call, std::move(previous));
        };
        hooks.localip = [](const std::string&, int) { return std::string("127.0.0.1"); };
        manager_ = std::make_unique<TSIPManager>(
            loop_.events(), *settings_,
            [this](const std::string& message) {
                std::lock_guard lock(mutex_);
                notifications_.push_back(message);
            },
            hooks);
    }

    // The manager is stopped and destroyed first, and the database handle and storage are torn
    // down after it.
    void TearDown() override {
        manager_->Stop();
        manager_.reset();
        db_.reset();
        StorageTest::TearDown();
    }

    void StoreExtension(const std::string& extension, int localport, bool usedefault = true,
                        int serverport = 0) {
        LocalSipRow row;
        row.sipextension = extension;
        row.sippassword = "pw";
        row.usedefaultserver = usedefault;
        row.sipserverip = usedefault ? "" : "127.0.0.1";
        row.sipserverport = serverport;
        row.siplocalport = localport;
        row.zoneid = 3;
        LocalSipTable(*db_).Insert(row);
    }

    // The extensions of the next REGISTERs a registrar receives.
    static std::vector<std::string> NextRegistrations(test::UdpPeer& registrar, int count) {
        std::vector<std::string> extensions;
        for (int i = 0; i < count; ++i) {
            const auto text = registrar.Receive();
            if (!text) {
                break;
            }
            extensions.push_back(RegisteredExtension(*text));
        }
        return extensions;
    }

    int CountNotifications(const std::string& message) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(notifications_.begin(), notifications_.end(), message));
    }

    // Statuses come back in list order, so comparisons also check each extension's place.
    std::vector<std::string> Statuses() {
        std::vector<std::string> statuses;
        for (const auto& entry : manager_->GetSIPList().siparray) {
            statuses.push_back(entry.status);
        }
        return statuses;
    }

    test::LoopThread loop_;
    test::UdpPeer registrar_;
    std::unique_ptr<TThreadDB> db_;
    std::unique_ptr<SettingsStore> settings_;
    test::FakeRelays relays_;
    std::mutex mutex_;
    std::vector<std::string> notifications_;
    // Declared last, so that the manager is destroyed before the mutex and vector its callback
    // writes into.
    std::unique_ptr<TSIPManager> manager_;
};

TEST_F(SipManagerTest, WithSipSwitchedOffNoAgentRuns) {
    settings_->Update([](Settings& s) { s.enableSip = false; });
    const int port = test::FreeUdpPort();
    StoreExtension("5001", port);
    manager_->Start();

    // With SIP switched off, no REGISTER arrives within 300 ms.
    EXPECT_EQ(registrar_.ReceiveWithin(std::chrono::milliseconds(300)), std::nullopt);
    // The port stays free: nothing listens for strangers.
    test::UdpPeer peer;
    asio::io_context context;
    asio::ip::udp::socket socket(context);
    socket.open(asio::ip::udp::v4());
    std::error_code error;
    // Binding succeeds only if no agent holds the extension's port.
    socket.bind({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, error);
    EXPECT_FALSE(error) << error.message();
}

TEST_F(SipManagerTest, EveryStoredExtensionGetsAnAgentOnItsPortAndItsServer) {
    test::UdpPeer ownServer;
    const int port1 = test::FreeUdpPort();
    const int port2 = test::FreeUdpPort();
    StoreExtension("5001", port1);
    // The second extension uses its own server, so its REGISTER must reach ownServer and not
    // registrar_.
    StoreExtension("5002", port2, false, ownServer.port());
    manager_->Start();

    const auto first = registrar_.Receive().value_or("");
    EXPECT_EQ(RegisteredExtension(first), "5001");
    EXPECT_EQ(ContactPort(first), port1);
    const auto second = ownServer.Receive().value_or("");
    EXPECT_EQ(RegisteredExtension(second), "5002");
    EXPECT_EQ(ContactPort(second), port2);

    // Each extension's first examination announces its state once.
    ASSERT_TRUE(test::Eventually([this] {
        return Statuses() == std::vector<std::string>{"Not Connected", "Not Connected"};
    }));
    // An empty task on the loop is run before counting, after the status changes.
    loop_.Run([] {});
    EXPECT_EQ(CountNotifications(kExtensionUpdated), 2);

    // The 200 echoes the first REGISTER's Via and Call-ID, so it answers that request, and only
    // extension 5001 turns Registered.
    registrar_.SendTo(port1, "SIP/2.0 200 OK\r\nVia: " + HeaderValue(first, "Via") +
                                 "\r\nCall-ID: " + HeaderValue(first, "Call-ID") +
                                 "\r\nCSeq: 1 REGISTER\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(test::Eventually([this] {
        return Statuses() == std::vector<std::string>{"Registered", "Not Connected"};
    }));
    loop_.Run([] {});
    // The status change adds one announcement to the earlier two.
    EXPECT_EQ(CountNotifications(kExtensionUpdated), 3);
}

TEST_F(SipManagerTest, AgentsAskTheStoredAllowedExtensionsAtEveryCall) {
    const int port = test::FreeUdpPort();
    StoreExtension("5001", port);
    manager_->Start();
    registrar_.Receive();
    // The allowed entry is stored after Start, so the 200 for caller 2000 shows the table is read
    // at each call.
    AllowedExtensionTable(*db_).Insert("2000");

    const struct {
        const char* caller;
        const char* firstline;
    } cases[] = {{"2000", "SIP/2.0 200 OK"}, {"3000", "SIP/2.0 488 NOT ALLOWED"}};
    for (const auto& c : cases) {
        // Each caller gets its own Call-ID, so the second INVITE is a new call and not a repeat.
        registrar_.SendTo(port,
                          std::string("INVITE sip:5001@127.0.0.1 SIP/2.0\r\n") +
                              "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(registrar_.port()) +
                              ";branch=z9hG4bK-1\r\nFrom: <sip:" + c.caller +
                              "@127.0.0.1>;tag=t\r\nTo: <sip:5001@127.0.0.1>\r\n"
                              "Call-ID: call-of-" +
                              c.caller + "\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
        const auto answer = registrar_.ReceiveAnswer().value_or("");
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.firstline) << c.caller;
    }
}

// Edit keeps an extension in its place. Delete leaves its place as an empty, disabled entry.
// Deleting or editing an unknown extension changes nothing.
TEST_F(SipManagerTest, ExtensionsKeepTheirPlacesThroughAddEditAndDelete) {
    manager_->Start();
    TSIPAddExtension add;
    add.extension = "6001";
    add.siplocalport = test::FreeUdpPort();
    manager_->AddSIPExtension(add);
    // No server of its own: the default server.
    EXPECT_EQ(RegisteredExtension(registrar_.Receive().value_or("")), "6001");
    add.extension = "6003";
    add.siplocalport = test::FreeUdpPort();
    manager_->AddSIPExtension(add);
    EXPECT_EQ(RegisteredExtension(registrar_.Receive().value_or("")), "6003");

    TSIPEditExtension edit;
    edit.oldextension = "6001";
    edit.newextension = "6002";
    edit.siplocalport = test::FreeUdpPort();
    manager_->EditSIPExtension(edit);
    EXPECT_EQ(RegisteredExtension(registrar_.Receive().value_or("")), "6002");

    manager_->DeleteSIPExtension("6003");
    manager_->DeleteSIPExtension("nobody");
    edit.oldextension = "nobody";
    manager_->EditSIPExtension(edit);

    const auto list = manager_->GetSIPList().siparray;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].extension, "6002");
    EXPECT_TRUE(list[0].enabled);
    EXPECT_EQ(list[1].extension, "");
    EXPECT_FALSE(list[1].enabled);
    // The edited entry carries the new local port from the edit.
    EXPECT_EQ(manager_->GetFullSIPList().siparray[0].siplocalport, edit.siplocalport);
    // Every operation is announced, also when it found nothing to change.
    EXPECT_GE(CountNotifications(kExtensionUpdated), 6);
}

// Each step applies one change and checks the whole list, a log line and one more announcement.
// Deleting disables an entry in place, and adding appends even when a disabled entry has the same
// number. Editing renames in place, and editing an unknown number changes nothing but is still
// logged and announced.
TEST_F(SipManagerTest, AllowedListKeepsDeletedEntriesAndAppendsNewOnes) {
    AllowedExtensionTable(*db_).Insert("100");
    manager_->Start();
    using Entries = std::vector<std::pair<std::string, bool>>;
    const auto entries = [this] {
        Entries out;
        for (const auto& entry : manager_->GetAllowedSIPList().allowedarray) {
            out.emplace_back(entry.extension, entry.enabled);
        }
        return out;
    };
    EXPECT_EQ(entries(), (Entries{{"100", true}}));

    const struct {
        std::function<void(TSIPManager&)> change;
        Entries after;
        const char* logline;
    } steps[] = {
        {[](TSIPManager& m) { m.AddAllowedExtension("200"); },
         {{"100", true}, {"200", true}},
         "Added allowed extension: 200"},
        {[](TSIPManager& m) { m.DeleteAllowedExtension("100"); },
         {{"100", false}, {"200", true}},
         "Deleted allowed extension: 100"},
        {[](TSIPManager& m) { m.AddAllowedExtension("100"); },
         {{"100", false}, {"200", true}, {"100", true}},
         "Added allowed extension: 100"},
        {[](TSIPManager& m) { m.EditAllowedExtension("200", "300"); },
         {{"100", false}, {"300", true}, {"100", true}},
         "Edited allowed extension: 300"},
        {[](TSIPManager& m) { m.EditAllowedExtension("nobody", "400"); },
         {{"100", false}, {"300", true}, {"100", true}},
         "Edited allowed extension: 400"},
    };
    int announced = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.logline);
        step.change(*manager_);
        EXPECT_EQ(entries(), step.after);
        EXPECT_FALSE(LogLinesContaining(step.logline).empty());
        EXPECT_EQ(CountNotifications(kAllowedUpdated), ++announced);
    }
}

// The server port changes in the settings, and 5002 goes straight into the table while the manager
// runs. After Restart, both extensions must register with the new server; they are sorted because
// their order is not fixed.
TEST_F(SipManagerTest, RestartReloadsTheExtensionsWithTheCurrentServer) {
    const int port1 = test::FreeUdpPort();
    StoreExtension("5001", port1);
    manager_->Start();
    EXPECT_EQ(RegisteredExtension(registrar_.Receive().value_or("")), "5001");

    test::UdpPeer newServer;
    settings_->Update([&](Settings& s) { s.sipServerPort = newServer.port(); });
    StoreExtension("5002", test::FreeUdpPort());
    manager_->Restart();

    auto registered = NextRegistrations(newServer, 2);
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, (std::vector<std::string>{"5001", "5002"}));
    const auto list = manager_->GetFullSIPList().siparray;
    ASSERT_EQ(list.size(), 2u);
    // The reloaded entry takes the current server port and keeps its own local port.
    EXPECT_EQ(list[0].sipserverport, newServer.port());
    EXPECT_EQ(list[0].siplocalport, port1);
}

// The io_context is never run, so Stop must not wait on work queued to the loop. No notification
// callback is given.
TEST(SipManagerWithoutLoop, StopReturnsWhenTheLoopDoesNotRun) {
    test::TempDir dir;
    SettingsStore settings(DefaultSettings(dir.path()), dir.path() / "zentrana.ini");
    asio::io_context idle;
    SipManagerHooks hooks;
    hooks.localip = [](const std::string&, int) { return std::string("127.0.0.1"); };
    TSIPManager manager(idle, settings, nullptr, hooks);
    manager.AddAllowedExtension("100");

    manager.Stop();

    // The allowed extension added before Stop is still listed afterwards.
    EXPECT_EQ(manager.GetAllowedSIPList().allowedarray.size(), 1u);
}

}  // namespace
}  // namespace zentrana
