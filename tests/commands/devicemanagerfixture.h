#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ctl/consoleclient.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/commands/devicemanagerfunctions.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/host/settings.h"
#include "service/host/settingsfile.h"
#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/globaldb.h"
#include "service/storage/threaddb.h"
#include "tests/commands/serviceparts.h"
#include "tests/support/rows.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {

// A discovery thread without network: hands out a set list, records the connection values it is
// given, and counts how many calls ever overlapped.
class FakeAXLThread : public TCiscoAXLThread {
  public:
    struct Connection {
        std::string ip;
        int port = 0;
        std::string user;
        std::string password;
    };

    void UpdateConnection(const std::string& ip, int port, const std::string& user,
                          const std::string& password) override {
        const Visit visit(*this);
        std::lock_guard lock(mutex_);
        if (!failure_.empty()) {
            throw std::runtime_error(failure_);
        }
        updates_.push_back({ip, port, user, password});
    }

    TCiscoAXLPhoneList GetCurrentPhoneList() const override {
        const Visit visit(*this);
        std::lock_guard lock(mutex_);
        if (!failure_.empty()) {
            throw std::runtime_error(failure_);
        }
        return phones_;
    }

    bool isloaded() const override { return true; }
    void Terminate() override {}

    void SetPhones(TCiscoAXLPhoneList phones) {
        std::lock_guard lock(mutex_);
        phones_ = std::move(phones);
    }
    // Every later call throws with this message.
    void FailWith(std::string message) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(message);
    }
    // Each call stays this long, so that overlapping callers would be seen.
    void SetDwell(std::chrono::milliseconds dwell) { dwell_ = dwell; }

    std::vector<Connection> Updates() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }
    int MostCallsAtOnce() const { return most_.load(); }

  private:
    class Visit {
      public:
        explicit Visit(const FakeAXLThread& owner) : owner_(owner) {
            const int now = ++owner_.inside_;
            int most = owner_.most_.load();
            while (now > most && !owner_.most_.compare_exchange_weak(most, now)) {
            }
            std::this_thread::sleep_for(owner_.dwell_.load());
        }
        ~Visit() { --owner_.inside_; }
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;

      private:
        const FakeAXLThread& owner_;
    };

    mutable std::mutex mutex_;
    TCiscoAXLPhoneList phones_;
    std::string failure_;
    std::vector<Connection> updates_;
    std::atomic<std::chrono::milliseconds> dwell_{std::chrono::milliseconds(0)};
    mutable std::atomic<int> inside_{0};
    mutable std::atomic<int> most_{0};
};

// A program folder with a fresh database, a log, the DEVICEMANAGER object and the connection's
// database session, as a console connection of the service has them.
class DeviceManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDir(home_.path());
        ServiceStopping = 0;
        SetLogOptions({});
        StartLogging(LogFolder());
        InitDatabase();
        db_ = std::make_unique<TThreadDB>();
    }

    void TearDown() override {
        parts_.discovery.Stop();
        parts_.authentication.Stop();
        db_.reset();
        FreeGlobalDatabase();
        StopLogging();
        ServiceStopping = 0;
    }

    const std::filesystem::path& Home() const { return home_.path(); }
    std::filesystem::path LogFolder() const { return home_.path() / "logs"; }
    TThreadDB& Db() { return *db_; }
    TDeviceManagerFunctions& Manager() { return manager_; }
    SettingsStore& Store() { return settings_; }
    DiscoveryHolder& Discovery() { return parts_.discovery; }
    AuthenticationService& Authentication() { return parts_.authentication; }
    FakeSipExtensions& Sip() { return parts_.sip; }

    // The reply body of a DEVICEMANAGER command with its parameters in order.
    std::string Ask(const std::string& command, const std::vector<std::string>& values = {}) {
        return AskText(BuildRequest("DEVICEMANAGER", command, values));
    }
    std::string AskText(const std::string& requestText) {
        const QxRequest request(requestText);
        std::string body = "left over";
        manager_.ProcessDeviceManagerCommand(request, body, *db_);
        return body;
    }

    // Runs a statement that must succeed (test set-up and breaking the database on purpose).
    void Exec(const std::string& sql) { test::Exec(Db(), sql); }

    // Rows of a query that must run, each column as text ("" for NULL).
    Table Rows(const std::string& sql) { return test::Rows(Db(), sql); }

    std::string LogText() const {
        FlushLog();
        return test::ReadFolderFiles(LogFolder());
    }

    std::shared_ptr<FakeAXLThread> InstallFakeDiscovery() {
        auto fake = std::make_shared<FakeAXLThread>();
        parts_.discovery.Replace(fake);
        return fake;
    }

  private:
    TempDir home_;
    SettingsStore settings_{DefaultSettings(home_.path()), home_.path() / "zentrana.ini"};
    ServiceParts parts_;
    TDeviceManagerFunctions manager_{settings_, parts_.Parts()};
    std::unique_ptr<TThreadDB> db_;
};

inline std::string Status(int code, const std::string& message) {
    return "<STATUS OSTATUS=\"E\" CODE=\"" + std::to_string(code) + "\" MESSAGE=\"" + message +
           "\"></STATUS>";
}

inline const std::string kOk = "<STATUS OSTATUS=\"0\"></STATUS>";
inline const std::string kSaveError = Status(-2009, "Database error saving changes. See logs.");

}  // namespace zentrana::test
