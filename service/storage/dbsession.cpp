#include <sqlite3.h>

#include <string>

#include "service/host/globals.h"
#include "service/storage/threaddb.h"

namespace zentrana {

namespace {

// Writers wait for each other instead of failing; a minute stands in for "as long as it takes"
// without letting a stuck connection hang a console command for ever.
constexpr int kBusyTimeoutMs = 60000;

// WAL lets readers run beside the one writer; FULL makes every commit reach the disk.
constexpr const char* kConnectionPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;";

std::string MessageOf(sqlite3* handle, int code) {
    return handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
}

sqlite3* OpenExistingDatabase() {
    sqlite3* handle = nullptr;
    const int code = sqlite3_open_v2(DatabaseFile().c_str(), &handle,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const std::string message = MessageOf(handle, code);
        sqlite3_close_v2(handle);
        throw DbError(code, std::string(), message);
    }
    return handle;
}

void ApplyConnectionSettings(sqlite3* handle) {
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    const int code = sqlite3_exec(handle, kConnectionPragmas, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        throw DbError(sqlite3_extended_errcode(handle), kConnectionPragmas, sqlite3_errmsg(handle));
    }
}

}  // namespace

std::mutex SessionLock;
int SessionCounter = 0;

std::filesystem::path DatabaseFile() {
    return ProgramDir() / "data-uni" / "Zentrana.db";
}

DbSession::~DbSession() {
    sqlite3_close_v2(handle_);
}

void DbSession::Connect() {
    if (handle_ != nullptr) {
        return;
    }
    sqlite3* handle = OpenExistingDatabase();
    try {
        ApplyConnectionSettings(handle);
    } catch (...) {
        sqlite3_close_v2(handle);
        throw;
    }
    handle_ = handle;
}

int NextSessionNumber() {
    std::lock_guard lock(SessionLock);
    return ++SessionCounter;
}

std::string NextDBSessionName() {
    return "ZTAccountSession" + std::to_string(NextSessionNumber());
}

}  // namespace zentrana
