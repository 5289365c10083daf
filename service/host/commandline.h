#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service/host/serviceaccount.h"

namespace zentrana {

enum class ServiceAction { Run, Install, Uninstall, Help, Version };

struct ServiceCommandLine {
    ServiceAction action = ServiceAction::Run;
    bool silent = false;
    std::optional<std::filesystem::path> home;
    std::string user = kServiceAccount;  // the account install makes the unit run the service as
    std::string error;                   // not empty when the arguments cannot be understood
};

ServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& arguments);

// --home, else ZENTRANA_HOME, else the folder of the executable.
std::filesystem::path ResolveProgramDir(const ServiceCommandLine& commandLine,
                                        const std::filesystem::path& executable);

std::string ServiceUsage();

}  // namespace zentrana
