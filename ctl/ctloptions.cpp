/*
 * Turns the zentranactl command line into a CtlOptions. A single pass reads the options and
 * collects the other arguments as words, and it stops at the first error. The words are then
 * checked to form a shortcut, a raw request, a watch or an OBJECT COMMAND pair. Errors come back
 * as text in options.error rather than as exceptions, and help skips the word checks. CtlUsage
 * returns the matching help text.
 */
#include "ctl/ctloptions.h"

#include "ctl/shortcuts.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace zentrana {

namespace {
// from_chars must use up the whole text, so "80x" and "" fail, and so does a value out of range
// for Number, such as "70000" for the unsigned short port.
template <typename Number>
bool ParseNumber(const std::string& text, Number& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}
// An XML attribute name of plain letters, digits, "_", "-" and ".", not starting with a digit
// or one of the last two.
bool IsAttributeName(std::string_view name) {
    // A byte is cast to unsigned char before the ctype calls, so a non-ASCII character is never
    // passed as a negative value. Example: "PASSWORD" and "_x.1" pass, "1X" fails.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
        return false;
    }
    for (const char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) {
            return false;
        }
    }
    return true;
}

std::optional<NamedValue> ParseNamedValue(const std::string& text) {
    const auto equals = text.find('=');
    // Splits at the first "=", so "KEY=a=b" gives name KEY and value "a=b". An empty value
    // ("KEY=") is accepted; an empty or invalid name is not.
    if (equals == std::string::npos || !IsAttributeName(text.substr(0, equals))) {
        return std::nullopt;
    }
    return NamedValue{text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace

CtlOptions ParseCtlOptions(const std::vector<std::string>& arguments) {
    CtlOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option that needs a value but comes last skips its own branch. If no words have been
        // collected yet, a trailing "--port" reports "unknown option: --port"; otherwise it
        // becomes a word.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--raw") {
            options.raw = true;
        } else if (argument == "--watch") {
            options.watch = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--param" && hasValue) {
            // ++i consumes the value, so the loop does not read it again as an argument.
            if (const auto named = ParseNamedValue(arguments[++i])) {
                options.named.push_back(*named);
            } else {
                options.error = "invalid --param (NAME=VALUE): " + arguments[i];
            }
        } else if (argument == "--host" && hasValue) {
            options.host = arguments[++i];
        } else if (argument == "--port" && hasValue) {
            // Port 0 is rejected, together with any text that is not a number from 0 to 65535.
            if (!ParseNumber(arguments[++i], options.port) || options.port == 0) {
                options.error = "invalid port: " + arguments[i];
            }
        } else if (argument == "--timeout" && hasValue) {
            long milliseconds = 0;
            if (!ParseNumber(arguments[++i], milliseconds) || milliseconds <= 0) {
                options.error = "invalid timeout: " + arguments[i];
            }
            options.timeout = std::chrono::milliseconds(milliseconds);
        } else if (argument == "--count" && hasValue) {
            // Zero is allowed and means no limit in Watch; negative counts are rejected.
            if (!ParseNumber(arguments[++i], options.watchCount) || options.watchCount < 0) {
                options.error = "invalid count: " + arguments[i];
            }
        } else if (argument == "--") {
            // Everything after "--" is a word as it stands, even a value that starts with "-".
            options.words.insert(options.words.end(), arguments.begin() + i + 1, arguments.end());
            break;
        } else if (argument.size() > 1 && argument[0] == '-' && options.words.empty()) {
            options.error = "unknown option: " + argument;
        } else {
            options.words.push_back(argument);
        }
        // The first error ends parsing, and later arguments are never examined.
        if (!options.error.empty()) {
            return options;
        }
    }
    // With --help the word checks are skipped, so "--help" alone, with no OBJECT, is not an error.
    if (options.help) {
        return options;
    }
    if (options.raw && (!options.words.empty() || !options.named.empty())) {
        options.error =
            "--raw reads the request from standard input and takes no OBJECT COMMAND or --param";
    } else if (std::string shortcutError; ShortcutOf(options.words, shortcutError)) {
        return options;
    } else if (!shortcutError.empty()) {
        options.error = shortcutError;
    } else if (!options.raw && !options.watch && options.words.size() < 2) {
        options.error = "OBJECT and COMMAND are needed";
    } else if (options.words.size() == 1) {
        options.error = "COMMAND is needed after " + options.words[0];
    }
    return options;
}

// The defaults quoted here match the initialisers of CtlOptions, and the exit statuses match the
// kCtl constants.
std::string CtlUsage() {
    return "Usage: zentranactl [OPTIONS] OBJECT COMMAND [VALUE ...]\n"
           "       zentranactl [OPTIONS] --raw < request.xml\n"
           "       zentranactl [OPTIONS] --watch [--count N] [OBJECT COMMAND [VALUE ...]]\n"
           "       zentranactl [OPTIONS] pages [N] | page ID | check GROUP\n"
           "\n"
           "Sends one request to the Zentrana service and prints its reply. The VALUEs become\n"
           "the attributes of the request's PARAMETERS element, in the order given; each\n"
           "--param follows them under its own name. Options come before OBJECT.\n"
           "\n"
           "pages [N] lists the newest N pages (default 50), page ID shows one page with what\n"
           "each phone answered, check GROUP checks a paging group before anyone pages it; each\n"
           "prints an aligned table (JSON with --json).\n"
           "\n"
           "Options:\n"
           "  --host HOST     service address (default 127.0.0.1)\n"
           "  --port PORT     service port (default 18350)\n"
           "  --timeout MS    how long to wait for a reply (default 10000)\n"
           "  --raw           send the XML request read from standard input as it is\n"
           "  --watch         print notifications as they arrive (only the console that\n"
           "                  connected last receives them)\n"
           "  --count N       with --watch, stop after N notifications\n"
           "  --param N=V     send V as the attribute N after the VALUEs (repeatable), so that a\n"
           "                  password travels under its own name\n"
           "  --json          print replies and notifications as JSON\n"
           "\n"
           "Exit status: 0 success, 1 the reply reports an error, 2 usage error,\n"
           "3 no reply (service not running or not answering), 4 unknown object or command,\n"
           "5 this account may not manage the service.\n"
           "\n"
           "Examples:\n"
           "  zentranactl MAIN PINGSERVER\n"
           "  zentranactl MAIN GETCONFIGSETTINGS\n"
           "  zentranactl MAIN SETOPTIONS True False\n"
           "  zentranactl DEVICEMANAGER LISTCISCOPHONES\n"
           "  zentranactl --json DEVICEMANAGER LISTCISCOZONES\n"
           "  zentranactl --param PASSWORD=s3cret DEVICEMANAGER ADDCISCOCM 192.0.2.5 8443 admin\n"
           "  echo '<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"></QXOBJECT>"
           "<QXCOMMAND NAME=\"PINGSERVER\"></QXCOMMAND></QXAPPCLIENT>' | zentranactl --raw\n"
           "  zentranactl --watch\n";
}

}  // namespace zentrana
