#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zentrana {

// The command objects the service dispatches, each with its commands. The service's command
// tables accept no name that is not here (and a test holds them to every name here), and
// zentranactl reads it to refuse a misspelt name before anything is sent.
struct CommandObjectNames {
    std::string_view object;
    std::span<const std::string_view> commands;
};

std::span<const CommandObjectNames> DispatchedCommands();

// Exactly, case included, as the service compares them.
bool IsDispatchedObject(std::string_view object);
bool IsDispatchedCommand(std::string_view object, std::string_view command);

// Why object and command are not dispatched, for a person: which of the two is unknown and the
// names there are; empty when both are.
std::string UndispatchedReason(std::string_view object, std::string_view command);

}  // namespace zentrana
