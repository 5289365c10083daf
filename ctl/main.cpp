// zentranactl: a command-line client of the console protocol.
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ctl/consoleclient.h"
#include "ctl/ctloptions.h"
#include "ctl/replyjson.h"
#include "ctl/shortcuts.h"
#include "service/protocol/commandnames.h"
#include "service/protocol/consolerefusal.h"

using namespace zentrana;

namespace {

// Reads to end of input with the bytes unchanged; Send converts the text afterwards.
std::string ReadStandardInput() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// A message as the service sent it, or as JSON; a message that is not XML is printed as it is.
void Print(const std::string& message, const CtlOptions& options) {
    // MessageAsJson returns nothing for text that is not XML, so such a message is printed as
    // received even with --json.
    const auto json = options.json ? MessageAsJson(message) : std::nullopt;
    std::cout << json.value_or(message) << std::endl;
}

// Converts the named values to the pair form BuildRequest takes and keeps the --param order, so
// they follow P1, P2, ... as given.
std::vector<std::pair<std::string, std::string>> NamedParameters(const CtlOptions& options) {
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& value : options.named) {
        named.emplace_back(value.name, value.value);
    }
    return named;
}

int SendOne(ConsoleClient& client, const std::string& request, const CtlOptions& options) {
    // Frames that arrive before the reply are printed only with --watch; otherwise they are
    // dropped.
    const auto reply = client.Request(request, options.timeout, [&](const std::string& message) {
        if (options.watch) {
            Print(message, options);
        }
    });
    if (!reply) {
        std::cerr << "zentranactl: no response from server" << std::endl;
        return kCtlNoReply;
    }
    Print(*reply, options);
    // The reply is printed in either case; the exit status then follows its STATUS.
    return IsErrorReply(*reply) ? kCtlErrorStatus : kCtlOk;
}

// A shortcut's reply as its tables; an error reply as its message.
int SendShortcut(ConsoleClient& client, const Shortcut& shortcut, const CtlOptions& options) {
    // --param values are sent with shortcuts too, after the shortcut's own values.
    const auto reply = client.Request(
        BuildRequest(shortcut.object, shortcut.command, shortcut.values, NamedParameters(options)),
        options.timeout);
    if (!reply) {
        std::cerr << "zentranactl: no response from server" << std::endl;
        return kCtlNoReply;
    }
    if (options.json) {
        Print(*reply, options);
    } else if (IsErrorReply(*reply)) {
        std::cerr << "zentranactl: " << ErrorMessageOf(*reply) << std::endl;
    } else {
        std::string tables;
        for (const auto& layout : shortcut.tables) {
            const std::string table = ElementsAsTable(*reply, layout);
            // Each table already ends with a newline, so the "\n" adds one blank line between
            // tables, and an empty table adds nothing. Example: a GETPAGE reply with no PHONE
            // elements prints only the PAGE table.
            tables += (tables.empty() || table.empty() ? "" : "\n") + table;
        }
        std::cout << (tables.empty() ? "(nothing)\n" : tables) << std::flush;
    }
    // An error reply still exits with 1 after its message or JSON has been written.
    return IsErrorReply(*reply) ? kCtlErrorStatus : kCtlOk;
}

int Watch(ConsoleClient& client, const CtlOptions& options) {
    long printed = 0;
    // A watchCount of 0 means watching goes on until the service closes the connection.
    while (options.watchCount == 0 || printed < options.watchCount) {
        const auto message = client.Receive(std::chrono::hours(24));
        if (!message) {
            if (client.Closed()) {
                std::cerr << "zentranactl: the service closed the connection" << std::endl;
                return kCtlNoReply;
            }
            // A receive that timed out while the connection is still open simply waits again.
            continue;
        }
        Print(*message, options);
        ++printed;
    }
    return kCtlOk;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program's own name, is skipped.
    const CtlOptions options = ParseCtlOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::cout << CtlUsage();
        return kCtlOk;
    }
    if (!options.error.empty()) {
        std::cerr << "zentranactl: " << options.error << "\n\n" << CtlUsage();
        return kCtlUsage;
    }
    // A misspelt name would reach the service and come back as a plain success; say so first.
    if (std::string ignored;
        !options.raw && !ShortcutOf(options.words, ignored) && options.words.size() >= 2) {
        // This check runs locally and before connecting. Shortcuts and --raw are skipped, and any
        // non-empty reason exits with 4 without contacting the service.
        const std::string reason = UndispatchedReason(options.words[0], options.words[1]);
        if (!reason.empty()) {
            std::cerr << "zentranactl: " << reason << std::endl;
            return kCtlUnknownCommand;
        }
    }
    ConsoleClient client;
    try {
        // The same timeout bounds the wait for the welcome and, later, each request.
        client.Connect(options.host, options.port, options.timeout);
    } catch (const std::exception& error) {
        std::cerr << "zentranactl: cannot connect to " << options.host << ":" << options.port
                  << ": " << error.what() << std::endl;
        return kCtlNoReply;
    }
    // The account is checked from the welcome, before any request is sent.
    if (const auto refused = RefusedAccount(client.Welcome())) {
        std::cerr << "zentranactl: " << RefusalMessage(*refused) << std::endl;
        return kCtlAccountRefused;
    }
    int status = kCtlOk;
    try {
        // With --watch and no words, nothing is sent, and the status stays 0 until Watch runs.
        if (options.raw) {
            status = SendOne(client, ReadStandardInput(), options);
        } else if (std::string ignored; const auto shortcut = ShortcutOf(options.words, ignored)) {
            status = SendShortcut(client, *shortcut, options);
        } else if (options.words.size() >= 2) {
            const std::vector<std::string> values(options.words.begin() + 2, options.words.end());
            status = SendOne(
                client,
                BuildRequest(options.words[0], options.words[1], values, NamedParameters(options)),
                options);
        }
        // With no reply there is nothing to watch. An error reply (status 1) still goes on to
        // watching, and Watch's result then replaces that status.
        if (options.watch && status != kCtlNoReply) {
            status = Watch(client, options);
        }
    } catch (const std::exception& error) {
        // Any exception during the exchange is reported and exits with 3, the same as no reply.
        std::cerr << "zentranactl: " << error.what() << std::endl;
        return kCtlNoReply;
    }
    return status;
}
