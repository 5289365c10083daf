#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "service/host/settings.h"

namespace zentrana {

// Where a key's value lives between runs.
enum class SettingStorage {
    Saved,           // read from the ini file and written back
    SavedAsDefault,  // read from the ini file, always written as its built-in default
    ReadOnly,        // read from the ini file, never written
    MemoryOnly,      // never in the ini file: back to its default at every start
};

// What the ini reader keeps when the key is missing or does not convert.
enum class IniFallback { BuiltIn, Current };

// How the older registry location is read.
enum class LegacyRead {
    None,
    Chained,  // in order; the first missing or invalid value ends the whole read
    Guarded,  // on its own; a missing or invalid value is skipped
};

// How the console is shown a boolean.
enum class BooleanText { Word, Number };  // "True"/"False", "-1"/"0"

// A key whose value is checked when read but used by nobody.
struct UnusedInt {};

using SettingMember = std::variant<bool Settings::*, int Settings::*, double Settings::*,
                                   std::string Settings::*, UnusedInt>;

// The key's attribute in the GETCONFIGSETTINGS reply.
struct ReplyAttribute {
    const char* name = nullptr;  // none: not shown
    int position = 0;            // attributes are shown in ascending position
    BooleanText booleanText = BooleanText::Word;
};

struct SettingKey {
    const char* section = nullptr;
    const char* key = nullptr;
    SettingMember member;
    SettingStorage storage = SettingStorage::Saved;
    // Consecutive keys of one group are read from the ini file together; a failure ends the
    // rest of its group only.
    int loadGroup = 0;
    IniFallback fallback = IniFallback::BuiltIn;
    // When set, the key is only read while that member is true and is false otherwise.
    bool Settings::*onlyWhen = nullptr;
    LegacyRead legacy = LegacyRead::None;
    // The legacy value is only read when the legacy Version is at least this.
    std::optional<double> legacyFromVersion;
    ReplyAttribute reply;
};

// Every key of the settings, in the order in which they are written to the ini file.
std::span<const SettingKey> SettingKeys();

// A decimal setting as the ini file and the console show it, without trailing zeros: 1 -> "1",
// 2.5 -> "2.5".
std::string DecimalText(double value);

}  // namespace zentrana
