/*
 * Runs the service in three phases: ServiceExecute starts everything, serves the loop until
 * Terminate, then runs the stop sequence. Start-up opens the notification queue first, so that the
 * SIP manager, discovery and the app server can queue texts from their start. It sets up the
 * database before any worker starts, and it registers the command routes before the app server
 * begins accepting consoles. The loop wakes every 50 ms, or at once on Terminate, to hand queued
 * notifications to the consoles. Stopping runs each step through Guarded and leaves every object
 * alive afterwards.
 */
#include "service/app/audioservice.h"

#include <unistd.h>

#include <iostream>
#include <thread>

#include "service/appserver/torvaneappserver.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/commands/componentsettings.h"
#include "service/commands/devicemanagerfunctions.h"
#include "service/commands/mainfunctions.h"
#include "service/commands/zonemanagerfunctions.h"
#include "service/host/eventlog.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/phones/phonecommandloop.h"
#include "service/protocol/envelope.h"
#include "service/storage/databasecheck.h"
#include "service/storage/globaldb.h"
#include "service/storage/legacyimport.h"

namespace zentrana {

namespace {

// Longest time a queued notification waits before the loop sends it, since only Terminate cuts the
// wait short.
constexpr auto kServiceLoopPeriod = std::chrono::milliseconds(50);
// Pause after the last stop step before ServiceExecute returns.
constexpr auto kFinalPause = std::chrono::milliseconds(100);

// Runs one step of the stop sequence so that a failure never keeps the next step from running.
template <typename Step>
void Guarded(Step step) {
    // Exceptions not derived from std::exception are swallowed without a log line.
    try {
        step();
    } catch (const std::exception& error) {
        WriteLog(error.what());
    } catch (...) {
    }
}

}  // namespace

TZentranaApplicationService::TZentranaApplicationService(std::unique_ptr<ConsoleListener> listener,
                                                         SettingsStore& settings,
                                                         asio::io_context& events)
    : listener_(std::move(listener)), settings_(settings), events_(events) {}

TZentranaApplicationService::~TZentranaApplicationService() = default;

void TZentranaApplicationService::Terminate() {
    {
        // Setting the flag under the loop's mutex means the loop cannot test the predicate, find
        // it false, and then miss this notify before it starts waiting.
        std::lock_guard lock(loopMutex_);
        terminated_.store(true, std::memory_order_release);
    }
    loopWake_.notify_all();
}

bool TZentranaApplicationService::ServiceExecute() {
    if (!StartServices()) {
        // Every failing return of StartServices comes before InitServer takes the listener, so
        // this closes the listening socket that no server owns.
        listener_.reset();
        return false;
    }
    RunServiceLoop();
    StopServices();
    return true;
}

bool TZentranaApplicationService::StartServices() {
    RegisterEventLogSource();
    WriteEventLogInfo("Starting Zentrana Application Service");
    notifications_.Open();

    // One snapshot of the settings serves all of start-up; changes made later are not seen by
    // these steps.
    const Settings startup = settings_.Current();
    SetLogOptions({startup.enableLogging, startup.extendedLogging});
    if (startup.enableLogging) {
        StartLogging();
        WriteLogSystemInfo();
        WriteLogHeader();
    }

    try {
        InitDatabase();
    } catch (const BrokenDatabase& error) {
        WriteLog(std::string("Error initializing database: ") + error.what());
        std::cerr << "zentranasvc: " << error.what() << std::endl;
        return false;
    } catch (const std::exception& error) {
        WriteLog(std::string("Error initializing database: ") + error.what());
        return false;
    }
    if (DatabaseCreated) {
        ImportLegacyData();
    }
    // Phones that a page of the last run left listening are stopped before anything pages.
    interruptedPages_.Start({{startup.ciscoPhoneUser, startup.ciscoPhonePassword}});

    // The SIP manager is created here whatever EnableSIP says.
    WriteLog("Starting SIP Manager Thread");
    // SIP manager messages go into the notification queue, which is already open, and reach
    // consoles through the loop.
    sipManager_ = std::make_unique<TSIPManager>(
        events_, settings_, [this](const std::string& message) { notifications_.Append(message); });
    sipManager_->Start();

    mainFunctions_ = std::make_unique<TMainFunctions>(settings_);
    // Built after the SIP manager, because it is handed a reference to it.
    deviceManager_ = std::make_unique<TDeviceManagerFunctions>(
        settings_, DeviceManagerParts{discovery_, authentication_, testPages_, *sipManager_});
    // Routes exist before the app server is created, so no console request can arrive for an
    // object that is not yet registered.
    RegisterCommandObjects();

    WriteLog("Starting application server");
    // After InitServer, listener_ is empty: the server owns the listening socket.
    appServer_ = std::make_unique<TTorvaneAppServer>(
        router_, notifications_,
        ConsoleAccess(::geteuid(), startup.consoleGroup, SystemAccountDirectory()));
    appServer_->InitServer(std::move(listener_));
    WriteLog("Application server started");

    authentication_.Start(AuthenticationOptionsOf(startup));
    // Discovery's callback queues a CISCOAXLUPDATED notification for the consoles.
    discovery_.Replace(TCiscoAXLThread::CreateIt(
        startup.ciscoAxlIp, startup.ciscoAxlPort, startup.ciscoAxlUser, startup.ciscoAxlPassword,
        AXLTlsOptionsOf(startup), {},
        [this] { notifications_.Append(BuildNotification("DEVICEMANAGER", "CISCOAXLUPDATED")); }));
    return true;
}

void TZentranaApplicationService::RegisterCommandObjects() {
    // The lambdas capture this and dereference the command objects at call time, so they depend on
    // the service object outliving the router's use.
    router_.Register("MAIN",
                     [this](const QxRequest& request, std::string& replyBody, TThreadDB& db) {
                         mainFunctions_->ProcessMainCommand(request, replyBody, db);
                     });
    router_.Register("DEVICEMANAGER",
                     [this](const QxRequest& request, std::string& replyBody, TThreadDB& db) {
                         deviceManager_->ProcessDeviceManagerCommand(request, replyBody, db);
                     });
    // ZONEMANAGER is served by a free function rather than an object.
    router_.Register("ZONEMANAGER", ProcessZoneManagerCommand);
}

void TZentranaApplicationService::RunServiceLoop() {
    // After Terminate, the wait returns at once and one last SendQueuedNotifications runs before
    // the condition ends the loop.
    while (!Terminated()) {
        {
            std::unique_lock lock(loopMutex_);
            loopWake_.wait_for(lock, kServiceLoopPeriod, [this] { return Terminated(); });
        }
        try {
            appServer_->SendQueuedNotifications();
        } catch (const std::exception& error) {
            WriteLog(std::string("Queued Notification Error -") + error.what());
        }
    }
}

void TZentranaApplicationService::StopServices() {
    // Set before any stop step runs.
    ServiceStopping.store(-1, std::memory_order_release);
    Guarded([] {
        WriteEventLogInfo("Exiting service");
        WriteLog("Stopping application service");
        WriteLog("Freeing application service");
    });
    // Settings are read afresh here, so a change made while running decides whether this line is
    // logged.
    if (settings_.Current().enableSip) {
        Guarded([] { WriteLog("Shutting down SIP extensions"); });
    }
    // Whatever EnableSIP says: a call that is being relayed must leave no phone listening. The
    // stop waits at most about 2 s.
    Guarded([this] { sipManager_->Stop(); });
    // Closing drops everything still queued, and any later append from a worker is discarded.
    Guarded([this] { notifications_.Close(); });
    // The DEVICEMANAGER object and what it reaches stay: consoles may still reach them until the
    // process ends, and they do nothing once stopped.
    Guarded([] { WriteLog("Freeing DeviceManager objects"); });
    // Pages first: they create phone commands until their stop commands are out.
    Guarded([this] { testPages_.StopAll(); });
    Guarded([this] { interruptedPages_.Stop(); });
    Guarded([] { StopPhoneCommandLoop(); });
    Guarded([this] { discovery_.Stop(); });
    Guarded([this] { authentication_.Stop(); });
    // The database is freed after every worker has been asked to stop.
    Guarded([] { FreeGlobalDatabase(); });
    std::this_thread::sleep_for(kFinalPause);
}

}  // namespace zentrana
