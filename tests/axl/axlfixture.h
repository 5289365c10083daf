#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/axl/ciscoaxlthread.h"
#include "service/storage/globaldb.h"
#include "tests/storage/storagefixture.h"
#include "tests/support/fakecucm.h"

namespace zentrana::test {

inline constexpr const char* kAxlUser = "axluser";
inline constexpr const char* kAxlPassword = "axl-s3cret";

// Waits of a pass shortened for tests; a minute between passes, as in the service.
inline AXLTimings FastTimings() {
    AXLTimings timings;
    timings.listRetryWait = std::chrono::milliseconds(1);
    timings.matchRetryWait = std::chrono::milliseconds(1);
    return timings;
}

// "SEP" + twelve hex digits numbered from first.
inline std::vector<FakeDevice> NumberedDevices(int count, int first = 0) {
    std::vector<FakeDevice> devices;
    for (int i = first; i < first + count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "SEP%012X", i);
        devices.push_back({name, "Phone " + std::to_string(i), "{pool}"});
    }
    return devices;
}

inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program folder with a database and a log, fake CUCM servers on loopback with certificates
// made for the test, and the discovery thread under test.
class AXLDiscoveryTest : public StorageTest {
  protected:
    static void SetUpTestSuite() {
        certificates_ = new TempDir;
        trusted_ = MakeTestCertificate(certificates_->path(), "trusted");
        untrusted_ = MakeTestCertificate(certificates_->path(), "untrusted");
    }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }

    void SetUp() override {
        StorageTest::SetUp();
        InitDatabase();
        tls_ = {true, trusted_.certFile.string()};
    }

    void TearDown() override {
        StopThread();
        servers_.clear();
        StorageTest::TearDown();
    }

    FakeCucm& AddServer(const TestCertificate& certificate = trusted_) {
        return *servers_.emplace_back(std::make_unique<FakeCucm>(certificate));
    }

    // A row of table ciscocm for the server. Addresses are unique in that table: the fakes all
    // listen on 127.0.0.1, which a second row names "localhost".
    void AddCallManager(const FakeCucm& server, const std::string& address, const std::string& user,
                        const std::string& password) {
        TThreadDB db;
        DbQuery insert(
            "insert into ciscocm(ciscocmid,ipaddress,axlport,username,password) values (" +
            NextIdentity("ciscocm", "ciscocmid") + ",:ip,:port,:user,:password)");
        insert.SetParam("ip", address);
        insert.SetParam("port", std::int64_t{server.port()});
        insert.SetParam("user", user);
        insert.SetParam("password", password);
        Exec(db, insert);
    }

    void Start(const FakeCucm& publisher, AXLTimings timings = FastTimings()) {
        thread_ = TCiscoAXLThread::CreateIt("127.0.0.1", publisher.port(), kAxlUser, kAxlPassword,
                                            tls_, timings, [this] { ++phonesChanged_; });
    }

    // Ends the thread; letting go of it waits for it.
    void StopThread() {
        if (!thread_) {
            return;
        }
        std::weak_ptr<TCiscoAXLThread> running = thread_;
        thread_.reset();
        EXPECT_TRUE(running.expired()) << "something else still holds the discovery thread";
    }

    // Times the thread said that a pass changed stored phones.
    int PhonesChangedCalls() const { return phonesChanged_.load(); }

    bool WaitForLoaded() {
        return WaitUntil([this] { return thread_->isloaded(); });
    }

    bool WaitForLog(const std::string& part, std::size_t count = 1) {
        return WaitUntil([&] { return LogLinesContaining(part).size() >= count; });
    }

    std::string WholeLog() const {
        std::string text;
        for (const std::string& line : LogLines()) {
            text += line + "\n";
        }
        return text;
    }

    // name=address of every device of the published list.
    std::vector<std::string> PublishedAddresses() const {
        std::vector<std::string> found;
        for (const TCiscoAXLPhoneRec& device : thread_->GetCurrentPhoneList()) {
            found.push_back(device.name + "=" + device.ipaddress);
        }
        return found;
    }

    static TempDir* certificates_;
    static TestCertificate trusted_;
    static TestCertificate untrusted_;
    std::vector<std::unique_ptr<FakeCucm>> servers_;
    std::atomic<int> phonesChanged_{0};
    // How the thread under test checks the servers' certificates.
    AXLTlsOptions tls_;
    std::shared_ptr<TCiscoAXLThread> thread_;
};

inline TempDir* AXLDiscoveryTest::certificates_ = nullptr;
inline TestCertificate AXLDiscoveryTest::trusted_;
inline TestCertificate AXLDiscoveryTest::untrusted_;

}  // namespace zentrana::test
