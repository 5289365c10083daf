/*
 * Decides console access through an AccountDirectory. Root and the service's own uid pass without
 * any lookup. Any other uid must have a name and belong to the configured group, and these are
 * looked up on every call. A failed lookup at any step means no access.
 */
#include "service/appserver/consoleaccess.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace zentrana {

namespace {

// A record that does not fit in this buffer makes the lookup fail, which counts as no such account
// or group.
constexpr std::size_t kRecordBuffer = 16384;
// Accounts in more groups than this are rare; getgrouplist says how many when it is too few.
constexpr int kFirstGroupGuess = 64;

// The returned passwd's strings point into buffer, which is why the caller owns it and must keep
// it alive while using them.
std::optional<passwd> FindUser(uid_t uid, std::vector<char>& buffer) {
    passwd entry{};
    passwd* found = nullptr;
    buffer.resize(kRecordBuffer);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return entry;
}

std::optional<std::string> SystemNameOf(uid_t uid) {
    std::vector<char> buffer;
    const auto user = FindUser(uid, buffer);
    return user ? std::optional<std::string>(user->pw_name) : std::nullopt;
}

std::vector<gid_t> SystemGroupsOf(const std::string& name, uid_t uid) {
    std::vector<char> buffer;
    const auto user = FindUser(uid, buffer);
    if (!user) {
        return {};
    }
    // getgrouplist returns -1 and sets count to the number needed when the array is too small. For
    // example, with 70 groups the first call fails with count 70, the array grows, and the second
    // call succeeds.
    int count = kFirstGroupGuess;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(name.c_str(), user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
    }
    // Trims to the count actually filled in.
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

std::optional<gid_t> SystemGroupId(const std::string& name) {
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(kRecordBuffer);
    if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return entry.gr_gid;
}

}  // namespace

AccountDirectory SystemAccountDirectory() {
    return {.nameOf = SystemNameOf, .groupsOf = SystemGroupsOf, .groupId = SystemGroupId};
}

ConsoleAccess::ConsoleAccess(uid_t serviceUid, std::string group, AccountDirectory directory)
    : serviceUid_(serviceUid), group_(std::move(group)), directory_(std::move(directory)) {}

bool ConsoleAccess::Allows(uid_t uid) const {
    return uid == 0 || uid == serviceUid_ || IsMember(uid);
}

// Looked up at every connection, so that adding an account to the group needs no restart.
bool ConsoleAccess::IsMember(uid_t uid) const {
    const auto name = directory_.nameOf(uid);
    // An empty group name admits nobody through membership, leaving only root and the service
    // account.
    const auto wanted = group_.empty() ? std::nullopt : directory_.groupId(group_);
    if (!name || !wanted) {
        return false;
    }
    const std::vector<gid_t> groups = directory_.groupsOf(*name, uid);
    return std::ranges::find(groups, *wanted) != groups.end();
}

std::string ConsoleAccess::AccountName(uid_t uid) const {
    return directory_.nameOf(uid).value_or(std::to_string(uid));
}

}  // namespace zentrana
