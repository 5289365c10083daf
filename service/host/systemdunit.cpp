#include "service/host/systemdunit.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

extern char** environ;

namespace zentrana {

namespace {

// ZENTRANA_SYSTEMD_UNIT_DIR and ZENTRANA_SYSTEMCTL let the tests install into a folder of their
// own without a running systemd.
std::filesystem::path UnitDirectory() {
    const char* dir = std::getenv("ZENTRANA_SYSTEMD_UNIT_DIR");
    return dir != nullptr ? dir : "/etc/systemd/system";
}

std::string SystemctlProgram() {
    const char* program = std::getenv("ZENTRANA_SYSTEMCTL");
    return program != nullptr ? program : "systemctl";
}

// systemd splits ExecStart= like a shell would; quote every word.
std::string QuotedWord(const std::string& word) {
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        if (c == '%') {
            quoted.push_back('%');  // systemd specifiers start with %
        }
        quoted.push_back(c);
    }
    return quoted + "\"";
}

bool RunSystemctl(const std::vector<std::string>& arguments) {
    const std::string program = SystemctlProgram();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Say(bool silent, const std::string& message) {
    if (!silent) {
        std::cout << message << std::endl;
    }
}

}  // namespace

std::string ServiceUnitText(const std::filesystem::path& executable,
                            const std::filesystem::path& home) {
    return "[Unit]\n"
           "Description=Zentrana Application Service\n"
           "After=network-online.target\n"
           "Wants=network-online.target\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" +
           QuotedWord(executable.string()) + " --home " + QuotedWord(home.string()) +
           "\n"
           "Restart=on-failure\n"
           "LimitNOFILE=65536\n"
           "TimeoutStopSec=10\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

int InstallService(const std::filesystem::path& executable, const std::filesystem::path& home,
                   bool silent) {
    const std::filesystem::path unit = UnitDirectory() / kUnitName;
    {
        std::ofstream out(unit, std::ios::trunc);
        out << ServiceUnitText(executable, home);
        if (!out) {
            std::cerr << "Cannot write " << unit.string() << std::endl;
            return 1;
        }
    }
    std::error_code ignored;
    std::filesystem::permissions(unit, std::filesystem::perms(0644), ignored);
    if (!RunSystemctl({"daemon-reload"}) || !RunSystemctl({"enable", kUnitName})) {
        std::cerr << "The unit " << unit.string() << " was written but could not be enabled"
                  << std::endl;
        return 1;
    }
    Say(silent, "Service installed successfully");
    return 0;
}

int UninstallService(bool silent) {
    RunSystemctl({"disable", "--now", kUnitName});
    std::error_code error;
    std::filesystem::remove(UnitDirectory() / kUnitName, error);
    if (error) {
        std::cerr << "Cannot remove the unit: " << error.message() << std::endl;
        return 1;
    }
    RunSystemctl({"daemon-reload"});
    Say(silent, "Service uninstalled successfully");
    return 0;
}

}  // namespace zentrana
