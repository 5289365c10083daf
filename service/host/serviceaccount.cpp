/*
 * Finds the service's system account and, when it is missing, creates it, then prepares its home
 * folder. EnsureServiceAccount checks the name, reads the user database, runs useradd or the
 * program named by ZENTRANA_USERADD, and reads the database again. WhyNotAHome is a check on a
 * folder that the caller makes before MakeHomeOwnedBy runs. MakeHomeOwnedBy creates the folder,
 * hands it and everything in it to the account, and then limits the folder to its owner.
 */
#include "service/host/serviceaccount.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "service/host/runprogram.h"

namespace zentrana {

namespace {

// When the variable is not set, the name is looked up on PATH by RunProgram.
std::string UserAddProgram() {
    const char* program = std::getenv("ZENTRANA_USERADD");
    return program != nullptr ? program : "useradd";
}

bool ChangeOwner(const std::filesystem::path& path, const ServiceAccount& account,
                 std::string& error) {
    // lchown changes a symbolic link itself, not what it points to, so a link inside the home
    // cannot hand a file outside it to the account.
    if (::lchown(path.c_str(), account.uid, account.gid) != 0) {
        error = "Cannot give " + path.string() + " to " + account.user + ": " +
                std::error_code(errno, std::generic_category()).message();
        return false;
    }
    return true;
}

}  // namespace

// For example "_svc-1" passes, while "1svc", "Svc", "svc.x" and any name longer than 32 characters
// fail. Digits and '-' are allowed only after the first character.
bool IsValidAccountName(const std::string& name) {
    if (name.empty() || name.size() > 32) {
        return false;
    }
    const auto lowerOrUnderscore = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
    if (!lowerOrUnderscore(name.front())) {
        return false;
    }
    for (const char c : name) {
        if (!lowerOrUnderscore(c) && !(c >= '0' && c <= '9') && c != '-') {
            return false;
        }
    }
    return true;
}

std::optional<ServiceAccount> FindServiceAccount(const std::string& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A failed lookup and a missing user both give nothing.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    // The group starts as the user's name and is replaced by the real name of the primary group
    // when the gid lookup succeeds.
    ServiceAccount account{found->pw_name, found->pw_name, found->pw_uid, found->pw_gid};
    group groupEntry{};
    group* groupFound = nullptr;
    std::vector<char> groupBuffer(16384);
    if (::getgrgid_r(account.gid, &groupEntry, groupBuffer.data(), groupBuffer.size(),
                     &groupFound) == 0 &&
        groupFound != nullptr) {
        account.group = groupFound->gr_name;
    }
    return account;
}

std::optional<ServiceAccount> EnsureServiceAccount(const std::string& name,
                                                   const std::filesystem::path& home,
                                                   std::string& error) {
    if (!IsValidAccountName(name)) {
        error = "\"" + name + "\" is not a valid account name";
        return std::nullopt;
    }
    if (auto account = FindServiceAccount(name)) {
        return account;
    }
    // The home is only recorded here (--no-create-home); MakeHomeOwnedBy creates the folder and
    // sets its owner.
    if (!RunProgram(UserAddProgram(), {"--system", "--user-group", "--home-dir", home.string(),
                                       "--no-create-home", "--shell", "/usr/sbin/nologin",
                                       "--comment", "Zentrana paging service", name})) {
        error = "Cannot create the system account " + name;
        return std::nullopt;
    }
    // The account is read again so that its uid and gid come from the user database, not from
    // useradd.
    auto account = FindServiceAccount(name);
    if (!account) {
        error = "The system account " + name + " was created but cannot be found";
    }
    return account;
}

std::string WhyNotAHome(const std::filesystem::path& home,
                        const std::filesystem::path& executable) {
    // weakly_canonical resolves links and ".." in the parts that exist, so "/opt/../etc" is judged
    // as "/etc". With that, "/" and "/srv" are refused and "/srv/zentrana" is not.
    const std::filesystem::path folder = std::filesystem::weakly_canonical(home);
    const std::filesystem::path program = std::filesystem::weakly_canonical(executable);
    if (folder == folder.root_path() || folder.parent_path() == folder.root_path()) {
        return folder.string() + " is a folder of the system";
    }
    // The program is inside the folder when every component of the folder matches the program's
    // leading components. For example, folder "/opt/z" and program "/opt/z/bin/svc" run out on the
    // folder side first. "/opt/zz/svc" does not match, because "z" and "zz" are different
    // components.
    const auto [end, unused] =
        std::mismatch(folder.begin(), folder.end(), program.begin(), program.end());
    if (end == folder.end()) {
        return folder.string() + " holds the program itself";
    }
    return {};
}

bool MakeHomeOwnedBy(const std::filesystem::path& home, const ServiceAccount& account,
                     std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(home, failure);
    if (failure) {
        error = "Cannot create " + home.string() + ": " + failure.message();
        return false;
    }
    if (!ChangeOwner(home, account, error)) {
        return false;
    }
    // The iterator does not descend through directory links. Any error ends the loop and is
    // reported after it.
    for (auto entry = std::filesystem::recursive_directory_iterator(home, failure);
         !failure && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(failure)) {
        if (!ChangeOwner(entry->path(), account, error)) {
            return false;
        }
    }
    if (failure) {
        error = "Cannot read " + home.string() + ": " + failure.message();
        return false;
    }
    // With the default replace option, the folder's mode becomes exactly 0700. Files inside keep
    // their own modes.
    std::filesystem::permissions(home, std::filesystem::perms::owner_all, failure);
    if (failure) {
        error = "Cannot restrict " + home.string() + " to its owner: " + failure.message();
        return false;
    }
    return true;
}

}  // namespace zentrana
