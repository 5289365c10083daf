/*
 * Installs and removes the service as a systemd unit. InstallService checks the home folder unless
 * the account is root, ensures the service account and its ownership of the home, and fills the
 * unit template's placeholders. It then writes the unit, runs daemon-reload and enables it; each
 * failure is printed to stderr and returns 1. UninstallService disables and stops the unit,
 * deletes its file and reloads. Two environment variables can redirect the unit folder and the
 * systemctl program.
 */
#include "service/host/systemdunit.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

#include "service/host/runprogram.h"
#include "service/host/serviceaccount.h"
#include "service/host/systemdunittemplate.h"

namespace zentrana {

namespace {

// ZENTRANA_SYSTEMD_UNIT_DIR and ZENTRANA_SYSTEMCTL let the tests install into a folder of their
// own without a running systemd.
std::filesystem::path UnitDirectory() {
    const char* dir = std::getenv("ZENTRANA_SYSTEMD_UNIT_DIR");
    return dir != nullptr ? dir : "/etc/systemd/system";
}

bool RunSystemctl(const std::vector<std::string>& arguments) {
    const char* program = std::getenv("ZENTRANA_SYSTEMCTL");
    return RunProgram(program != nullptr ? program : "systemctl", arguments);
}

// systemd splits ExecStart= and path lists like a shell would; quote every word.
std::string QuotedWord(const std::string& word) {
    std::string quoted = "\"";
    for (const char c : word) {
        // Quotes and backslashes get a backslash, and each % is doubled. For example, /opt/a b%1
        // becomes "/opt/a b%%1".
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

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

void Say(bool silent, const std::string& message) {
    if (!silent) {
        std::cout << message << std::endl;
    }
}

bool WriteUnit(const std::filesystem::path& unit, const std::string& text) {
    {
        // The inner scope closes the stream before the mode is set. The check after writing
        // catches a file that could not be opened or written.
        std::ofstream out(unit, std::ios::trunc);
        out << text;
        if (!out) {
            std::cerr << "Cannot write " << unit.string() << std::endl;
            return false;
        }
    }
    std::error_code ignored;
    // Mode 0644 is set explicitly rather than left to the umask; a failure here does not fail the
    // install.
    std::filesystem::permissions(unit, std::filesystem::perms(0644), ignored);
    return true;
}

}  // namespace

std::string ServiceUnitText(const std::filesystem::path& executable,
                            const std::filesystem::path& home, const std::string& user,
                            const std::string& group) {
    std::string text = kServiceUnitTemplate;
    ReplaceAll(text, "@ZENTRANA_UNIT_PROGRAM@", QuotedWord(executable.string()));
    ReplaceAll(text, "@ZENTRANA_UNIT_HOME@", QuotedWord(home.string()));
    // User and group go in unquoted, unlike the two paths.
    ReplaceAll(text, "@ZENTRANA_UNIT_USER@", user);
    ReplaceAll(text, "@ZENTRANA_UNIT_GROUP@", group);
    return text;
}

int InstallService(const std::filesystem::path& executable, const std::filesystem::path& home,
                   const std::string& user, bool silent) {
    if (user != "root") {
        if (const std::string why = WhyNotAHome(home, executable); !why.empty()) {
            std::cerr << "The service's account would own " << home.string() << ", but " << why
                      << "; give it a data folder of its own with --home (for example "
                      << "/var/lib/zentrana)" << std::endl;
            return 1;
        }
    }
    std::string error;
    const auto account = EnsureServiceAccount(user, home, error);
    if (!account || !MakeHomeOwnedBy(home, *account, error)) {
        std::cerr << error << std::endl;
        return 1;
    }
    const std::filesystem::path unit = UnitDirectory() / kUnitName;
    // The unit names the user and group that EnsureServiceAccount returned.
    if (!WriteUnit(unit, ServiceUnitText(executable, home, account->user, account->group))) {
        return 1;
    }
    // enable runs only if daemon-reload succeeded.
    if (!RunSystemctl({"daemon-reload"}) || !RunSystemctl({"enable", kUnitName})) {
        std::cerr << "The unit " << unit.string() << " was written but could not be enabled"
                  << std::endl;
        return 1;
    }
    Say(silent, "Service installed successfully");
    return 0;
}

int UninstallService(bool silent) {
    // The results of disable and daemon-reload are ignored. remove with an error_code reports no
    // error for a missing file, so uninstalling twice still returns 0.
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
