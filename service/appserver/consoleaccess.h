#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zentrana {

// What the decision needs of the account database; the tests pass their own.
struct AccountDirectory {
    // The account's name; nothing when no account has that uid.
    std::function<std::optional<std::string>(uid_t)> nameOf;
    // Every group of the named account, primary and supplementary.
    std::function<std::vector<gid_t>(const std::string& name, uid_t)> groupsOf;
    // The group's id; nothing when there is no such group.
    std::function<std::optional<gid_t>(const std::string&)> groupId;
};

// The system's account database (getpwuid_r, getgrouplist, getgrnam_r).
AccountDirectory SystemAccountDirectory();

// Who may use the console port: root, the service's own account and the members of one group.
class ConsoleAccess {
  public:
    ConsoleAccess(uid_t serviceUid, std::string group, AccountDirectory directory);

    bool Allows(uid_t uid) const;
    // The account's name, else its uid as text: what logs and refusals show.
    std::string AccountName(uid_t uid) const;

  private:
    bool IsMember(uid_t uid) const;

    uid_t serviceUid_;
    std::string group_;
    AccountDirectory directory_;
};

}  // namespace zentrana
