// Entry point of zentranasvc.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <filesystem>
#include <iostream>
#include <thread>

#include "service/app/audioservice.h"
#include "service/appserver/consolelistener.h"
#include "service/appserver/torvaneappserver.h"
#include "service/host/commandline.h"
#include "service/host/crashhandler.h"
#include "service/host/eventlog.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/host/settingsfile.h"
#include "service/host/settingsstore.h"
#include "service/host/singleinstance.h"
#include "service/host/systemdunit.h"

using namespace zentrana;

namespace {

std::filesystem::path ExecutablePath(const char* argv0) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::absolute(argv0) : self;
}

// A page opens one connection per phone at once; the usual soft limit of 1024 descriptors
// would fail part of a page to a large group.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

sigset_t StopSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    // Every ordinary stop, a closed terminal and a quit key included, runs the orderly stop: a
    // service that ended at once would leave phones listening to a stream that never comes.
    for (const int stop : kStopSignals) {
        sigaddset(&signals, stop);
    }
    return signals;
}

// Every thread but the main one is started with the stop signals blocked, so that they reach
// the main thread's signal set.
void BlockStopSignals() {
    const sigset_t signals = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void UnblockStopSignals() {
    const sigset_t signals = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

// Runs the service on its own thread while this thread waits for a stop signal, and later
// serves the UDP work that belongs on the main thread. False when the service failed to start
// or ended with an error.
bool RunService(std::unique_ptr<ConsoleListener> listener, SettingsStore& settings) {
    asio::io_context mainContext;
    auto work = asio::make_work_guard(mainContext);
    TZentranaApplicationService service(std::move(listener), settings, mainContext);

    asio::signal_set stopSignals(mainContext);
    for (const int stop : kStopSignals) {
        stopSignals.add(stop);
    }
    stopSignals.async_wait([&service](const asio::error_code& error, int) {
        if (!error) {
            service.Terminate();
        }
    });
    bool ranToItsEnd = false;
    std::thread serviceThread([&] {
        try {
            ranToItsEnd = service.ServiceExecute();
        } catch (const std::exception& error) {
            WriteLog(error.what());
            WriteEventLogError(error.what());
        }
        work.reset();
        mainContext.stop();
    });
    UnblockStopSignals();
    mainContext.run();
    serviceThread.join();
    return ranToItsEnd;
}

}  // namespace

int main(int argc, char** argv) {
    const ServiceCommandLine commandLine =
        ParseServiceCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!commandLine.error.empty()) {
        std::cerr << "zentranasvc: " << commandLine.error << "\n\n" << ServiceUsage();
        return 2;
    }
    const std::filesystem::path executable = ExecutablePath(argv[0]);
    switch (commandLine.action) {
        case ServiceAction::Help:
            std::cout << ServiceUsage();
            return 0;
        case ServiceAction::Version:
            std::cout << "zentranasvc " << ZENTRANA_VERSION << "\n";
            return 0;
        case ServiceAction::Install:
            return InstallService(executable, ResolveProgramDir(commandLine, executable),
                                  commandLine.user, commandLine.silent);
        case ServiceAction::Uninstall:
            return UninstallService(commandLine.silent);
        case ServiceAction::Run:
            break;
    }

    // Everything the service writes (settings with passwords, logs, the database) is for the
    // service's user only.
    ::umask(077);
    ::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();

    SetProgramDir(ResolveProgramDir(commandLine, executable));
    std::error_code homeError;
    std::filesystem::create_directories(ProgramDir(), homeError);
    if (homeError) {
        std::cerr << "zentranasvc: cannot make the home folder " << ProgramDir().string() << ": "
                  << homeError.message() << "\n";
        return 1;
    }

    const SingleInstanceLock instance(ProgramDir() / "zentranasvc.lock");
    if (!instance.Acquired()) {
        std::cerr << "zentranasvc: " << instance.failure() << "\n";
        return 1;
    }
    std::unique_ptr<ConsoleListener> listener;
    try {
        listener = std::make_unique<ConsoleListener>(kAppServerPort);
    } catch (const std::exception& error) {
        std::cerr << "zentranasvc: port " << kAppServerPort << " is not available (" << error.what()
                  << "); another instance is probably running\n";
        return 1;
    }

    BlockStopSignals();
    InstallCrashHandler();
    SettingsStore settings(LoadStartupSettings(), SettingsFile());
    const bool ranToItsEnd = RunService(std::move(listener), settings);
    StopLogging();
    ::_exit(ranToItsEnd ? 0 : 1);
}
