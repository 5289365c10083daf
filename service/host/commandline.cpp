/*
 * Turns the service's arguments into a ServiceCommandLine and chooses its home folder.
 * ParseServiceCommandLine walks the arguments once, matching words without regard to case, and
 * fills in the action, the flags and the options. An unknown word stops parsing with an error.
 * Checks that need all the arguments run after the loop.
 */
#include "service/host/commandline.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zentrana {

namespace {
// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads the value of an option given as "--name VALUE" or "--name=VALUE" at arguments[i],
// moving i past it. Nothing when arguments[i] is not that option; an empty value when it is
// missing.
std::optional<std::string> OptionValue(const std::vector<std::string>& arguments, std::size_t& i,
                                       const std::string& name) {
    const std::string& argument = arguments[i];
    // The bare form is matched without regard to case and takes the next argument as its value; at
    // the end of the list the value is empty, and the caller reports that as an error.
    if (Lower(argument) == name) {
        return i + 1 < arguments.size() ? arguments[++i] : std::string();
    }
    // The "=" form is matched as a prefix of the argument as written, so "--home=/srv" yields
    // "/srv".
    if (argument.rfind(name + "=", 0) == 0) {
        return argument.substr(name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

ServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& arguments) {
    ServiceCommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::string word = Lower(argument);
        // Action words overwrite each other, so the last one wins: "install uninstall" gives
        // Uninstall.
        if (word == "--help" || word == "-h") {
            result.action = ServiceAction::Help;
        } else if (word == "--version") {
            result.action = ServiceAction::Version;
        } else if (auto home = OptionValue(arguments, i, "--home")) {
            result.home = *home;
        } else if (auto user = OptionValue(arguments, i, "--user")) {
            result.user = *user;
        } else if (word == "install" || word == "/install") {
            result.action = ServiceAction::Install;
        } else if (word == "uninstall" || word == "/uninstall") {
            result.action = ServiceAction::Uninstall;
        } else if (word == "silent" || word == "/silent") {
            result.silent = true;
        } else {
            result.error = "unknown argument: " + argument;
            return result;
        }
    }
    // Checked after the loop: "--home" with no value gives an empty path, and "--user" with no
    // value empties the default account name.
    if (result.home && result.home->empty()) {
        result.error = "--home needs a folder";
    } else if (result.user.empty()) {
        result.error = "--user needs an account name";
    }
    return result;
}

std::filesystem::path ResolveProgramDir(const ServiceCommandLine& commandLine,
                                        const std::filesystem::path& executable) {
    if (commandLine.home) {
        return std::filesystem::absolute(*commandLine.home);
    }
    // An empty ZENTRANA_HOME counts as unset; a relative folder is made absolute against the
    // current directory.
    if (const char* home = std::getenv("ZENTRANA_HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::absolute(home);
    }
    return executable.parent_path();
}

std::string ServiceUsage() {
    return "Usage: zentranasvc [--home DIR]\n"
           "       zentranasvc install [silent] [--home DIR] [--user NAME]\n"
           "       zentranasvc uninstall [silent]\n"
           "       zentranasvc --help | --version\n"
           "\n"
           "Runs the Zentrana Application Service in the foreground until SIGTERM, SIGINT, SIGHUP "
           "or\n"
           "SIGQUIT.\n"
           "\n"
           "  --home DIR  folder of zentrana.ini, logs/, data-uni/ and sounds/ (default:\n"
           "              $ZENTRANA_HOME, else the folder of this program)\n"
           "  install     write and enable the systemd unit zentranasvc.service, which runs\n"
           "              the service as NAME (default zentrana, created when missing) and\n"
           "              gives it the home folder\n"
           "  --user NAME the account of install\n"
           "  uninstall   disable and remove that unit\n"
           "  silent      no confirmation messages for install and uninstall\n";
}

}  // namespace zentrana
