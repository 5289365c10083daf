#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zentrana {

inline constexpr const char* kServiceAccount = "zentrana";

struct ServiceAccount {
    std::string user;
    std::string group;  // the user's primary group
    uid_t uid = 0;
    gid_t gid = 0;
};

// True for names that useradd and systemd's User= both take as they are.
bool IsValidAccountName(const std::string& name);

// The account, read from the user database; nothing when there is no such user.
std::optional<ServiceAccount> FindServiceAccount(const std::string& name);

// The account, created as a system account with a group of its own when it is missing.
// ZENTRANA_USERADD names another program than useradd (for the tests). error tells why not.
std::optional<ServiceAccount> EnsureServiceAccount(const std::string& name,
                                                   const std::filesystem::path& home,
                                                   std::string& error);

// Why the folder cannot be given to an account other than root as the service's home: it is the
// root or a top-level folder of the system, or it holds the program. Empty when it can.
std::string WhyNotAHome(const std::filesystem::path& home, const std::filesystem::path& executable);

// Creates the home folder when missing and makes it and everything in it the account's, the
// folder itself readable by the account only. Links are changed, never followed.
bool MakeHomeOwnedBy(const std::filesystem::path& home, const ServiceAccount& account,
                     std::string& error);

}  // namespace zentrana
