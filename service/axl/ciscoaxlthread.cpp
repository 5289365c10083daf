#include "service/axl/ciscoaxlthread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "service/axl/axldiscoverypass.h"
#include "service/axl/axlpasscontrol.h"
#include "service/axl/axlserverlist.h"
#include "service/axl/ciscoaxlphonesync.h"
#include "service/axl/soapclient.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/storage/threaddb.h"

namespace zentrana {

namespace {

// Longest sleep between two looks at ServiceStopping, which wakes nobody when it changes.
constexpr std::chrono::milliseconds kStopPollStep{100};

// The published list carries no device pool.
TCiscoAXLPhoneList WithoutDevicePool(const TCiscoAXLPhoneList& devices) {
    TCiscoAXLPhoneList published;
    published.reserve(devices.size());
    for (const TCiscoAXLPhoneRec& device : devices) {
        published.push_back({device.name, device.description, device.ipaddress, {}});
    }
    return published;
}

// Owns its thread: letting go of the last reference ends the pass under way and joins it.
class TCiscoAXLDiscoveryThread final : public TCiscoAXLThread, public TAXLPassControl {
  public:
    TCiscoAXLDiscoveryThread(TCiscoCMRec publisher, AXLTlsOptions tls, AXLTimings timings,
                             PhonesChangedCallback phonesChanged)
        : lpublisher_(std::move(publisher)),
          ltls_(std::move(tls)),
          ltimings_(timings),
          lphonesChanged_(std::move(phonesChanged)) {}

    ~TCiscoAXLDiscoveryThread() override { Terminate(); }

    TCiscoAXLDiscoveryThread(const TCiscoAXLDiscoveryThread&) = delete;
    TCiscoAXLDiscoveryThread& operator=(const TCiscoAXLDiscoveryThread&) = delete;

    void Start() {
        worker_ = std::jthread([this](std::stop_token stop) { Execute(std::move(stop)); });
    }

    void UpdateConnection(const std::string& ip, int port, const std::string& user,
                          const std::string& password) override {
        {
            std::lock_guard lock(lmutex_);
            lpublisher_ = {ip, port, user, password};
            lupdatelist_ = true;
        }
        lwake_.notify_all();
    }

    TCiscoAXLPhoneList GetCurrentPhoneList() const override {
        std::lock_guard lock(lmutex_);
        return lcurlist_;
    }

    bool isloaded() const override { return lisloaded_.load(std::memory_order_acquire); }

    // Under the lock, so that a wait that has just found no stop request cannot miss it.
    void Terminate() override {
        {
            std::lock_guard lock(lmutex_);
            worker_.request_stop();
        }
        lwake_.notify_all();
    }

    // Asked on the worker only, by the pass and its network waits.
    bool StopRequested() const override { return stop_.stop_requested() || IsServiceStopping(); }

    bool WaitUnlessStopped(std::chrono::milliseconds duration) override {
        const auto deadline = std::chrono::steady_clock::now() + duration;
        std::unique_lock lock(lmutex_);
        while (!StopRequested()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                return true;
            }
            lwake_.wait_for(
                lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kStopPollStep));
        }
        return false;
    }

  private:
    void Execute(std::stop_token stop) {
        stop_ = std::move(stop);
        try {
            TThreadDB db;  // the thread's own session, opened on the thread
            while (!StopRequested()) {
                RunPass(db);
                WaitForNextPass();
            }
        } catch (const std::exception& error) {
            WriteLog(std::string("CiscoAXLThread: ") + error.what());
        }
    }

    // No exception ends the thread: the next pass may well succeed.
    void RunPass(TThreadDB& db) {
        try {
            RefreshPhoneList(db);
        } catch (const std::exception& error) {
            WriteLog(std::string("CiscoAXLThread: Error refreshing phone list: ") + error.what());
        }
    }

    void RefreshPhoneList(TThreadDB& db) {
        const TCiscoCMRec publisher = Publisher();
        if (publisher.ipaddress.empty() || publisher.username.empty()) {
            WriteLog("CiscoAXLThread: Cisco AXL not configured");
            return;
        }
        WriteLog("CiscoAXLThread: Loading phone list from Cisco AXL");
        const std::vector<TCiscoCMRec> servers = LoadServerList(db, publisher);
        const std::optional<TCiscoAXLPhoneList> devices =
            DiscoverPhones(servers, ltimings_, ltls_, *this);
        if (!devices || StopRequested()) {
            return;
        }
        const TCiscoAXLPhoneList published = Publish(*devices);
        if (StopRequested()) {
            return;
        }
        if (UpdateSelectedPhones(db, published, *this) > 0 && !StopRequested() && lphonesChanged_) {
            lphonesChanged_();
        }
        lisloaded_.store(true, std::memory_order_release);
    }

    TCiscoCMRec Publisher() const {
        std::lock_guard lock(lmutex_);
        return lpublisher_;
    }

    TCiscoAXLPhoneList Publish(const TCiscoAXLPhoneList& devices) {
        TCiscoAXLPhoneList published = WithoutDevicePool(devices);
        std::lock_guard lock(lmutex_);
        lcurlist_ = published;
        return published;
    }

    // Up to a minute, cut short by UpdateConnection or a stop request.
    void WaitForNextPass() {
        std::unique_lock lock(lmutex_);
        const auto woken = [this] { return lupdatelist_ || StopRequested(); };
        for (int tick = 0; tick < ltimings_.ticksBetweenPasses && !woken(); ++tick) {
            lwake_.wait_for(lock, ltimings_.tick, woken);
        }
        lupdatelist_ = false;
    }

    mutable std::mutex lmutex_;  // guards lpublisher_, lcurlist_ and lupdatelist_
    std::condition_variable lwake_;
    TCiscoCMRec lpublisher_;
    const AXLTlsOptions ltls_;
    const AXLTimings ltimings_;
    const PhonesChangedCallback lphonesChanged_;
    TCiscoAXLPhoneList lcurlist_;
    bool lupdatelist_ = false;
    std::atomic<bool> lisloaded_{false};
    std::stop_token stop_;  // the worker's; set and read on the worker only
    // Last, so that it is joined before anything the worker uses goes away.
    std::jthread worker_;
};

}  // namespace

std::shared_ptr<TCiscoAXLThread> TCiscoAXLThread::CreateIt(const std::string& ip, int port,
                                                           const std::string& user,
                                                           const std::string& password,
                                                           AXLTlsOptions tls, AXLTimings timings,
                                                           PhonesChangedCallback phonesChanged) {
    auto thread = std::make_shared<TCiscoAXLDiscoveryThread>(
        TCiscoCMRec{ip, port, user, password}, std::move(tls), timings, std::move(phonesChanged));
    thread->Start();
    return thread;
}

}  // namespace zentrana
