/*
 * Writes time-stamped diagnostic lines through a replaceable writer. The enabled flag is an atomic
 * read without the lock, while the writer is swapped and called under the mutex, so lines from
 * several threads never interleave and a writer is never replaced during a call.
 */
#include "console/client/consolelog.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace zentrana::console {

namespace {

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r rather than localtime, since WriteLog runs on several threads.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void WriteToStandardError(std::string_view line) {
    std::cerr << line << '\n' << std::flush;
}

}  // namespace

ConsoleLog::ConsoleLog(bool enabled) : enabled_(enabled), writer_(WriteToStandardError) {}

void ConsoleLog::SetEnabled(bool enabled) {
    enabled_.store(enabled, std::memory_order_release);
}

bool ConsoleLog::Enabled() const {
    return enabled_.load(std::memory_order_acquire);
}

void ConsoleLog::SetFile(std::string path) {
    SetWriter([path = std::move(path)](std::string_view line) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        // Opened for each line and closed again, so no file stays open between lines.
        std::ofstream file(path, std::ios::app);
        file << line << '\n';
    });
}

void ConsoleLog::SetWriter(Writer writer) {
    std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
}

void ConsoleLog::WriteLog(std::string_view text) {
    if (!Enabled()) {
        return;
    }
    const std::string line = TimeStamp() + " " + std::string(text);
    std::lock_guard lock(mutex_);
    try {
        if (writer_) {
            writer_(line);
        }
    } catch (...) {
        // A log line that cannot be written is not worth stopping the console for.
    }
}

}  // namespace zentrana::console
