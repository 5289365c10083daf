/*
 * Manages the local SIP extensions with one agent per enabled entry; agents are created, retired
 * and replaced on the asio loop under one mutex. Callers on other threads reach the loop through
 * RunOnLoop, which posts the change and waits up to two seconds. A timer walk on the loop polls
 * each agent's registration and sends a notification whenever a status changes. Entries are
 * disabled, never removed, so an entry's index stays its agent's thread number, and retired agents
 * are kept until their relay ends.
 */
#include "service/sip/sipextension.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "service/audio/waveformat.h"
#include "service/host/qxlogging.h"
#include "service/protocol/envelope.h"
#include "service/sip/siplocalip.h"
#include "service/sip/sipudpthread.h"
#include "service/storage/allowedextensiontable.h"
#include "service/storage/localsiptable.h"

namespace zentrana {

namespace {

// The walk timer's period. With a single entry, the counter below spaces its examinations 11 walks
// apart, which is 550 ms.
constexpr auto kWalkPeriod = std::chrono::milliseconds(50);
// An entry is examined on every eleventh visit of the walk.
constexpr int kLastVisit = 10;
// How long RunOnLoop, and Stop as a whole, wait for the loop before they stop waiting.
constexpr auto kLoopWait = std::chrono::seconds(2);
// The interval at which Stop checks again whether the retired agents' relays have finished.
constexpr auto kStopPoll = std::chrono::milliseconds(5);
// The pause before the one retry of the local extension query.
constexpr auto kQueryRetryPause = std::chrono::milliseconds(100);
constexpr int kConnectSoundTtl = 128;

// Examine writes one of these two texts into an entry's status; an entry that was never examined
// keeps an empty status.
constexpr const char* kRegistered = "Registered";
constexpr const char* kNotConnected = "Not Connected";

// One local extension as the manager keeps it. A deleted one stays with enabled false and an
// empty extension, so that the indexes (the agents' thread numbers) never move.
struct TSIPExtension {
    std::string sipserverip;
    int sipserverport = 0;
    std::string extension;
    std::string password;
    std::string status;
    // The running agent, or null when none was started or it has been retired.
    std::shared_ptr<TSIPUDPThread> sipudp;
    int siplocalport = 0;
    std::string sipdomain;
    bool enabled = true;
    int zoneid = -1;
    bool playconnectsoundfile = false;
    std::string connectsoundfile;
};

// An entry that uses the default server gets the default's address when the rows are loaded, so a
// later change of the default reaches it only when the rows are loaded again.
TSIPExtension EntryOf(const LocalSipRow& row, const Settings& settings) {
    TSIPExtension entry;
    entry.extension = row.sipextension;
    entry.password = row.sippassword;
    entry.sipserverip = row.usedefaultserver ? settings.sipServerIp : row.sipserverip;
    entry.sipserverport = row.usedefaultserver ? settings.sipServerPort : row.sipserverport;
    entry.siplocalport = row.siplocalport;
    entry.zoneid = row.zoneid;
    entry.playconnectsoundfile = row.playconnectsoundfile;
    entry.connectsoundfile = row.connectsoundfile;
    return entry;
}

// An added entry keeps the server it was given; when that address is empty, AgentConfigOf falls
// back to the default.
TSIPExtension EntryOf(const TSIPAddExtension& psip) {
    TSIPExtension entry;
    entry.extension = psip.extension;
    entry.password = psip.password;
    entry.sipserverip = psip.sipserverip;
    entry.sipserverport = psip.sipserverport;
    entry.siplocalport = psip.siplocalport;
    entry.zoneid = psip.zoneid;
    entry.sipdomain = psip.sipdomain;
    entry.playconnectsoundfile = psip.playconnectsoundfile;
    entry.connectsoundfile = psip.connectsoundfile;
    return entry;
}

// Overwrites every configurable field, the name included. Status, enabled and the agent are left
// to the caller, which retires the old agent first.
void ApplyEdit(TSIPExtension& entry, const TSIPEditExtension& psip) {
    entry.extension = psip.newextension;
    entry.password = psip.password;
    entry.sipserverip = psip.sipserverip;
    entry.sipserverport = psip.sipserverport;
    entry.siplocalport = psip.siplocalport;
    entry.sipdomain = psip.sipdomain;
    entry.zoneid = psip.zoneid;
    entry.playconnectsoundfile = psip.playconnectsoundfile;
    entry.connectsoundfile = psip.connectsoundfile;
}

// An entry without a server address of its own registers with the default SIP server.
SipAgentConfig AgentConfigOf(const TSIPExtension& entry, int threadnum, const Settings& settings,
                             const std::string& localip) {
    SipAgentConfig config;
    // Address and port go together: the entry's own port is used only when the entry also has its
    // own address.
    const bool ownServer = !entry.sipserverip.empty();
    config.host = ownServer ? entry.sipserverip : settings.sipServerIp;
    config.port = ownServer ? entry.sipserverport : settings.sipServerPort;
    config.userid = entry.extension;
    config.password = entry.password;
    config.clienthost = localip;
    config.clientport = entry.siplocalport;
    config.sipzoneid = entry.zoneid;
    config.threadnum = threadnum;
    config.playconnectsoundfile = entry.playconnectsoundfile;
    config.connectsoundfile = entry.connectsoundfile;
    config.sipdomain = entry.sipdomain;
    return config;
}

std::vector<LocalSipRow> LoadLocalSipRows() {
    // Runs the query at most twice. The first failure is retried after 100 ms; the second is
    // logged and gives an empty list, so the manager starts with no extensions instead of
    // throwing.
    for (int attempt = 0;; ++attempt) {
        try {
            TThreadDB db;
            return LocalSipTable(db).List();
        } catch (const std::exception& error) {
            if (attempt == 0) {
                std::this_thread::sleep_for(kQueryRetryPause);
                continue;
            }
            WriteLog(std::string("SIP Manager: Error running query: ") + error.what());
            return {};
        }
    }
}

// A failed query is logged and gives an empty list; every loaded entry starts enabled.
std::vector<TSIPAllowedRec> LoadAllowedList() {
    std::vector<TSIPAllowedRec> allowed;
    try {
        TThreadDB db;
        for (auto& extension : AllowedExtensionTable(db).List()) {
            allowed.push_back({std::move(extension), true});
        }
    } catch (const std::exception& error) {
        WriteLog(std::string("SIP Manager: Error running query: ") + error.what());
    }
    return allowed;
}

// Fills in each hook that was left empty, so that every hook is set afterwards.
SipManagerHooks WithDefaults(SipManagerHooks hooks, asio::io_context& events,
                             SettingsStore& settings) {
    if (!hooks.relays) {
        hooks.relays = [&events, &settings](const CallerMedia& media, int sipzoneid,
                                            const LiveCall& call,
                                            std::shared_ptr<TRTPReceiveQX> previous) {
            // Settings are read at each call, so a changed phone credential applies to the next
            // relay without a restart. The captured references require the loop and the settings
            // store to outlive every agent that holds this hook.
            const Settings current = settings.Current();
            RelayOptions options;
            options.defaultCredential = {current.ciscoPhoneUser, current.ciscoPhonePassword};
            options.call = call;
            options.media = media;
            return TRTPReceiveQX::CreateIt(events, sipzoneid, options, std::move(previous));
        };
    }
    if (!hooks.sounds) {
        hooks.sounds = [](const ConnectSound& sound) {
            return TRTPSend::CreateIt(sound.host, sound.port, kConnectSoundTtl, 0, kPcm16Mono44100,
                                      kULawMono8000, sound.audiofile, true, sound.rtpportcnt,
                                      sound.timing);
        };
    }
    if (!hooks.localip) {
        hooks.localip = GetLocalIP;
    }
    return hooks;
}

}  // namespace

// The manager's state, shared with the work it posts to the loop so that work which runs
// after a bounded wait gave up still finds it.
class TSIPManager::Core : public std::enable_shared_from_this<Core> {
  public:
    // The walk timer is bound to the loop but is not armed until Start.
    Core(asio::io_context& events, SettingsStore& settings, SipNotify notify, SipManagerHooks hooks)
        : events_(events),
          settings_(settings),
          notify_(std::move(notify)),
          hooks_(WithDefaults(std::move(hooks), events, settings)),
          walktimer_(events) {}

    void Start();
    void Stop();
    void Restart();

    TSIPListExt GetSIPList();
    TSIPListExt GetFullSIPList();
    // Extension, status and enabled of every entry; with details every other field too.
    TSIPListExt ListOf(bool details);
    TSIPAllowedList GetAllowedSIPList();
    void AddSIPExtension(const TSIPAddExtension& psip);
    void EditSIPExtension(const TSIPEditExtension& psip);
    void DeleteSIPExtension(const std::string& extension);
    void AddAllowedExtension(const std::string& extension);
    void EditAllowedExtension(const std::string& oldextension, const std::string& newextension);
    void DeleteAllowedExtension(const std::string& extension);

    bool stopped() const { return stopped_; }

  private:
    // Runs work on the loop and waits for it, at most kLoopWait; false when it did not run in
    // that time (it may still run later).
    bool RunOnLoop(std::function<void(Core&)> work);
    void Notify(const char* command);

    // On the loop, with mutex_ held.
    void StartAgent(std::size_t index, const Settings& settings, const std::string& localip);
    void RetireAgent(TSIPExtension& entry);
    void StopAllAgents();
    std::vector<std::string> ReadAllowedOnLoop();

    // On the loop.
    void ArmWalk();
    void Walk();
    bool Examine(TSIPExtension& entry);

    asio::io_context& events_;
    SettingsStore& settings_;
    const SipNotify notify_;
    const SipManagerHooks hooks_;

    // Guards both lists. Posted work takes it on the loop, and the list getters and the
    // allowed-extension edits take it on their callers' threads.
    std::mutex mutex_;
    std::vector<TSIPExtension> lsiplist_;
    std::vector<TSIPAllowedRec> lallowedlist_;
    // Atomic because Stop sets it on the caller's thread, while loop work and the timer handler
    // read it.
    std::atomic<bool> stopped_{false};

    // Loop only.
    asio::steady_timer walktimer_;
    // The cycling counter that Walk uses to choose which entry visits are examined; Start resets
    // it.
    int visit_ = 0;
    // Stopped agents kept until their relay has stopped its phones and let go of its port.
    std::vector<std::shared_ptr<TSIPUDPThread>> retired_;
    // The agents' database session for the allowed extensions.
    std::unique_ptr<TThreadDB> loopdb_;
};

// On the loop thread the work runs inline, because posting it and then waiting would block the
// loop on itself. Otherwise the posted handler holds a shared_ptr to the core, so the core is
// still alive when late work runs.
bool TSIPManager::Core::RunOnLoop(std::function<void(Core&)> work) {
    if (events_.get_executor().running_in_this_thread()) {
        work(*this);
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    asio::post(events_, [self = shared_from_this(), work = std::move(work), done] {
        work(*self);
        done->set_value();
    });
    // A timeout returns false but does not withdraw the post. No caller here checks the result, so
    // a change can still land after the call has returned.
    return finished.wait_for(kLoopWait) == std::future_status::ready;
}

void TSIPManager::Core::Notify(const char* command) {
    if (notify_) {
        notify_(BuildNotification("DEVICEMANAGER", command));
    }
}

// The rows, the allowed list and the local IP are read on the calling thread, keeping the database
// and the address lookup off the loop; only installing them and starting agents happens on the
// loop.
void TSIPManager::Core::Start() {
    const Settings settings = settings_.Current();
    std::vector<TSIPExtension> entries;
    for (const auto& row : LoadLocalSipRows()) {
        entries.push_back(EntryOf(row, settings));
    }
    std::vector<TSIPAllowedRec> allowed = LoadAllowedList();
    const std::string localip = hooks_.localip();
    RunOnLoop([entries = std::move(entries), allowed = std::move(allowed), settings,
               localip](Core& core) mutable {
        std::lock_guard lock(core.mutex_);
        // If a Stop came first, the loaded entries are discarded and no agent or walk is started.
        if (core.stopped_) {
            return;
        }
        // The lists are replaced whole. On a Restart the old entries' agents were retired already,
        // so the indexes can start over from zero.
        core.lsiplist_ = std::move(entries);
        core.lallowedlist_ = std::move(allowed);
        for (std::size_t index = 0; index < core.lsiplist_.size(); ++index) {
            core.StartAgent(index, settings, localip);
        }
        core.visit_ = 0;
        core.ArmWalk();
    });
}

void TSIPManager::Core::Stop() {
    // Set before posting, so the timer handler and pending adds or edits already see it and start
    // nothing new.
    stopped_ = true;
    using Agents = std::vector<std::shared_ptr<TSIPUDPThread>>;
    const auto stopping = std::make_shared<Agents>();
    // One deadline covers both the loop work and the wait for the relays, so Stop takes about two
    // seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + kLoopWait;
    RunOnLoop([stopping](Core& core) {
        core.walktimer_.cancel();
        std::lock_guard lock(core.mutex_);
        core.StopAllAgents();
        // The retired agents, including the ones just retired, move to the shared list that this
        // thread polls, and the loop's list is left empty. If the loop work has not run by the
        // deadline, that list is still empty and the wait below ends at once.
        stopping->swap(core.retired_);
        core.loopdb_.reset();
    });
    // The service goes on to stop the phone commands next: a call that was being relayed must
    // have handed its phones' stop commands over by then. The relays do that on their own
    // threads, so this waits here, not on the loop.
    while (std::chrono::steady_clock::now() < deadline &&
           !std::all_of(stopping->begin(), stopping->end(),
                        [](const auto& agent) { return agent->relayfinished(); })) {
        std::this_thread::sleep_for(kStopPoll);
    }
    // Agents and relays are let go on the loop, where they live.
    asio::post(events_, [stopping] { stopping->clear(); });
}

// Retires every agent and then loads everything again from the database. stopped_ is left as it
// is, so a Restart after Stop starts nothing, and the retired agents stay in retired_ until their
// relays end.
void TSIPManager::Core::Restart() {
    RunOnLoop([](Core& core) {
        std::lock_guard lock(core.mutex_);
        core.StopAllAgents();
    });
    Start();
}

void TSIPManager::Core::StartAgent(std::size_t index, const Settings& settings,
                                   const std::string& localip) {
    TSIPExtension& entry = lsiplist_[index];
    SipAgentHooks hooks;
    hooks.relays = hooks_.relays;
    hooks.sounds = hooks_.sounds;
    // Each agent gets its entry's index as its thread number. The allowed hook holds only a weak
    // reference, so an agent that outlives the core gets an empty list instead of keeping the core
    // alive.
    hooks.allowed = [weak = weak_from_this()] {
        const auto core = weak.lock();
        return core ? core->ReadAllowedOnLoop() : std::vector<std::string>{};
    };
    entry.sipudp =
        TSIPUDPThread::CreateIt(events_, settings_, std::move(hooks),
                                AgentConfigOf(entry, static_cast<int>(index), settings, localip));
}

// The agent is stopped but kept in retired_ rather than dropped, since its relay may still be
// running; the entry's pointer is left null once it is moved out.
void TSIPManager::Core::RetireAgent(TSIPExtension& entry) {
    if (!entry.sipudp) {
        return;
    }
    entry.sipudp->SetStopped();
    retired_.push_back(std::move(entry.sipudp));
}

void TSIPManager::Core::StopAllAgents() {
    for (auto& entry : lsiplist_) {
        RetireAgent(entry);
    }
}

// Runs on the loop thread, with one session reused by every agent; query errors pass on to the
// agent that asked.
std::vector<std::string> TSIPManager::Core::ReadAllowedOnLoop() {
    if (!loopdb_) {
        loopdb_ = std::make_unique<TThreadDB>();
    }
    return AllowedExtensionTable(*loopdb_).List();
}

void TSIPManager::Core::ArmWalk() {
    walktimer_.expires_after(kWalkPeriod);
    // The handler holds only a weak reference and re-arms the timer after each walk. A cancel, a
    // destroyed core or a stop ends the chain.
    walktimer_.async_wait([weak = weak_from_this()](const std::error_code& error) {
        const auto core = weak.lock();
        if (error || !core || core->stopped_) {
            return;
        }
        core->Walk();
        core->ArmWalk();
    });
}

void TSIPManager::Core::Walk() {
    int changes = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& entry : lsiplist_) {
            // visit_ advances once per entry, not once per walk. With one entry it is examined on
            // walks 1, 12, 23 and so on; with three entries visit_ moves three steps per walk, so
            // the examined entry changes from one examination to the next.
            if (visit_ == 0 && Examine(entry)) {
                ++changes;
            }
            visit_ = visit_ == kLastVisit ? 0 : visit_ + 1;
        }
        // Retired agents are let go once their relay has ended, here on the loop where they live.
        std::erase_if(retired_, [](const auto& agent) { return agent->relayended(); });
    }
    // Notifications go out after the lock is released, one per changed entry, so a handler that
    // calls the list getters cannot deadlock on mutex_.
    for (int change = 0; change < changes; ++change) {
        Notify("SIPEXTENSIONUPDATED");
    }
}

// Disabled entries and entries without an agent keep their last status; the result is true only
// when the status changed.
bool TSIPManager::Core::Examine(TSIPExtension& entry) {
    if (!entry.enabled || !entry.sipudp) {
        return false;
    }
    const char* status = entry.sipudp->registered() ? kRegistered : kNotConnected;
    if (entry.status == status) {
        return false;
    }
    entry.status = status;
    return true;
}

TSIPListExt TSIPManager::Core::GetSIPList() {
    return ListOf(false);
}

TSIPListExt TSIPManager::Core::GetFullSIPList() {
    return ListOf(true);
}

// Disabled entries are listed too, with an empty extension, so the list keeps the same order as
// the internal entries.
TSIPListExt TSIPManager::Core::ListOf(bool details) {
    std::lock_guard lock(mutex_);
    TSIPListExt list;
    for (const auto& entry : lsiplist_) {
        TSIPExtensionExt& out = list.siparray.emplace_back();
        out.extension = entry.extension;
        out.status = entry.status;
        out.enabled = entry.enabled;
        if (details) {
            out.password = entry.password;
            out.sipserverip = entry.sipserverip;
            out.sipserverport = entry.sipserverport;
            out.siplocalport = entry.siplocalport;
            out.sipdomain = entry.sipdomain;
            out.zoneid = entry.zoneid;
            out.playconnectsoundfile = entry.playconnectsoundfile;
            out.connectsoundfile = entry.connectsoundfile;
        }
    }
    return list;
}

TSIPAllowedList TSIPManager::Core::GetAllowedSIPList() {
    std::lock_guard lock(mutex_);
    // The allowed list is copied under the lock; deleted allowed entries appear in it with enabled
    // false.
    return {lallowedlist_};
}

// The settings and the local IP are read before posting. After Stop the entry is still appended
// but gets no agent. The notification is sent whether or not the loop made the change in time.
void TSIPManager::Core::AddSIPExtension(const TSIPAddExtension& psip) {
    const Settings settings = settings_.Current();
    const std::string localip = hooks_.localip();
    RunOnLoop([entry = EntryOf(psip), settings, localip](Core& core) mutable {
        std::lock_guard lock(core.mutex_);
        core.lsiplist_.push_back(std::move(entry));
        if (!core.stopped_) {
            core.StartAgent(core.lsiplist_.size() - 1, settings, localip);
        }
    });
    Notify("SIPEXTENSIONUPDATED");
}

void TSIPManager::Core::EditSIPExtension(const TSIPEditExtension& psip) {
    const Settings settings = settings_.Current();
    const std::string localip = hooks_.localip();
    RunOnLoop([psip, settings, localip](Core& core) {
        std::lock_guard lock(core.mutex_);
        auto& list = core.lsiplist_;
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) {
            // The enabled test keeps an empty oldextension from matching a deleted entry, whose
            // extension has been cleared.
            return entry.enabled && entry.extension == psip.oldextension;
        });
        if (found == list.end()) {
            return;
        }
        // The old agent has released its port when SetStopped returns, so the new one can
        // take the same port at once.
        core.RetireAgent(*found);
        ApplyEdit(*found, psip);
        if (!core.stopped_) {
            // Starting the new agent at the same index keeps the thread number of the agent it
            // replaces.
            core.StartAgent(static_cast<std::size_t>(found - list.begin()), settings, localip);
        }
    });
    Notify("SIPEXTENSIONUPDATED");
}

void TSIPManager::Core::DeleteSIPExtension(const std::string& extension) {
    RunOnLoop([extension](Core& core) {
        std::lock_guard lock(core.mutex_);
        auto& list = core.lsiplist_;
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) {
            return entry.enabled && entry.extension == extension;
        });
        // An unknown extension changes nothing, but the notification below is still sent.
        if (found == list.end()) {
            return;
        }
        core.RetireAgent(*found);
        // The slot is kept, disabled and with its name cleared, so the indexes of later entries
        // stay put.
        found->extension.clear();
        found->enabled = false;
    });
    Notify("SIPEXTENSIONUPDATED");
}

// Allowed-list changes touch only this in-memory list, under the mutex and off the loop; agents
// read allowed callers from the database through ReadAllowedOnLoop.
void TSIPManager::Core::AddAllowedExtension(const std::string& extension) {
    {
        std::lock_guard lock(mutex_);
        lallowedlist_.push_back({extension, true});
    }
    WriteLog("Added allowed extension: " + extension);
    Notify("SIPALLOWEDEXTENSIONUPDATED");
}

void TSIPManager::Core::EditAllowedExtension(const std::string& oldextension,
                                             const std::string& newextension) {
    {
        std::lock_guard lock(mutex_);
        // Only the first entry with that name is renamed, even a deleted one; when the name is
        // missing, the change is still logged and notified.
        const auto found =
            std::find_if(lallowedlist_.begin(), lallowedlist_.end(),
                         [&](const auto& entry) { return entry.extension == oldextension; });
        if (found != lallowedlist_.end()) {
            found->extension = newextension;
        }
    }
    WriteLog("Edited allowed extension: " + newextension);
    Notify("SIPALLOWEDEXTENSIONUPDATED");
}

void TSIPManager::Core::DeleteAllowedExtension(const std::string& extension) {
    {
        std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(lallowedlist_.begin(), lallowedlist_.end(),
                         [&](const auto& entry) { return entry.extension == extension; });
        if (found != lallowedlist_.end()) {
            // Deletion marks the entry disabled instead of erasing it.
            found->enabled = false;
        }
    }
    WriteLog("Deleted allowed extension: " + extension);
    Notify("SIPALLOWEDEXTENSIONUPDATED");
}

// The core lives in a shared_ptr so that posted work and timer handlers can keep it, or check it
// through weak references, after the manager is gone.
TSIPManager::TSIPManager(asio::io_context& events, SettingsStore& settings, SipNotify notify,
                         SipManagerHooks hooks)
    : core_(std::make_shared<Core>(events, settings, std::move(notify), std::move(hooks))) {}

TSIPManager::~TSIPManager() {
    // Stops only when no Stop came before, so the wait for the relays never runs twice.
    if (!core_->stopped()) {
        core_->Stop();
    }
}

void TSIPManager::Start() {
    core_->Start();
}
void TSIPManager::Stop() {
    core_->Stop();
}
void TSIPManager::Restart() {
    core_->Restart();
}

TSIPListExt TSIPManager::GetSIPList() {
    return core_->GetSIPList();
}
TSIPListExt TSIPManager::GetFullSIPList() {
    return core_->GetFullSIPList();
}
TSIPAllowedList TSIPManager::GetAllowedSIPList() {
    return core_->GetAllowedSIPList();
}

void TSIPManager::AddSIPExtension(const TSIPAddExtension& psip) {
    core_->AddSIPExtension(psip);
}
void TSIPManager::EditSIPExtension(const TSIPEditExtension& psip) {
    core_->EditSIPExtension(psip);
}
void TSIPManager::DeleteSIPExtension(const std::string& extension) {
    core_->DeleteSIPExtension(extension);
}
void TSIPManager::AddAllowedExtension(const std::string& extension) {
    core_->AddAllowedExtension(extension);
}
void TSIPManager::EditAllowedExtension(const std::string& oldextension,
                                       const std::string& newextension) {
    core_->EditAllowedExtension(oldextension, newextension);
}
void TSIPManager::DeleteAllowedExtension(const std::string& extension) {
    core_->DeleteAllowedExtension(extension);
}

}  // namespace zentrana
