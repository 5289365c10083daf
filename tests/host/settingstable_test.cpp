/*
 * Checks the table returned by SettingKeys against the settings file code. Each key's member is
 * reached through a variant of pointers-to-member, and the helpers below use std::visit to change
 * or compare that member whatever its type. One test changes one key at a time and runs it through
 * SaveSettings and LoadIniSettings. The others check that keys, reply names and reply positions
 * are unique, and that saved keys of one section sit next to each other in the table.
 */
#include "service/host/settingstable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "service/host/overloaded.h"
#include "service/host/settingsfile.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

namespace fs = std::filesystem;

// Gives the key's member a value that differs from its default.
void ChangeMember(const SettingKey& key, Settings& settings) {
    // Bools are flipped, ints get 1234 added, doubles get 1.5 added, and strings are replaced by
    // "changed " plus the key name; UnusedInt entries are left as they are.
    std::visit(Overloaded{
                   [&](bool Settings::*member) { settings.*member = !(settings.*member); },
                   [&](int Settings::*member) { settings.*member += 1234; },
                   [&](double Settings::*member) { settings.*member += 1.5; },
                   [&](std::string Settings::*member) {
                       settings.*member = std::string("changed ") + key.key;
                   },
                   [](UnusedInt) {},
               },
               key.member);
}

// The generic lambda covers every member type with ==, while UnusedInt keys always compare equal,
// so they pass any round-trip check.
bool SameMember(const SettingKey& key, const Settings& a, const Settings& b) {
    return std::visit(Overloaded{
                          [&](auto Settings::*member) { return a.*member == b.*member; },
                          [](UnusedInt) { return true; },
                      },
                      key.member);
}

std::string Name(const SettingKey& key) {
    // Keys with a null section are shown as "(memory)" in failure messages.
    return std::string(key.section ? key.section : "(memory)") + "/" + key.key;
}

class SettingKeysTest : public ::testing::Test {
  protected:
    // The settings file lives in the fixture's temporary directory, so each test writes to its own
    // place.
    fs::path Ini() const { return dir_.path() / "zentrana.ini"; }

    test::TempDir dir_;
};

// Each key on its own: a changed value comes back after a save and a load exactly when the key
// is saved; every other key comes back as its default.
TEST_F(SettingKeysTest, EveryKeyRoundTripsThroughSaveAndLoadAsItsStorageSays) {
    const Settings defaults = DefaultSettings(dir_.path());
    for (const SettingKey& key : SettingKeys()) {
        Settings changed = defaults;
        ChangeMember(key, changed);
        // Deleting the file first means each key is saved into a new file rather than one written
        // for the previous key.
        fs::remove(Ini());
        SaveSettings(Ini(), changed);
        // Loading over the defaults means a key missing from the file keeps its default, which is
        // what a memory-only key must show.
        Settings loaded = defaults;
        ASSERT_TRUE(LoadIniSettings(Ini(), loaded)) << Name(key);

        // Only saved keys should carry the change through the file, and every other key must come
        // back as its default.
        const Settings& expected = key.storage == SettingStorage::Saved ? changed : defaults;
        EXPECT_TRUE(SameMember(key, loaded, expected)) << Name(key);
    }
}

TEST_F(SettingKeysTest, KeysAndReplyPositionsAreUnique) {
    std::set<std::string> keys;
    std::set<std::string> replyNames;
    std::set<int> positions;
    for (const SettingKey& key : SettingKeys()) {
        // insert().second is false for a duplicate, which makes the check fail and name the key.
        EXPECT_TRUE(keys.insert(key.key).second) << Name(key);
        // Keys without a reply name skip both the name check and the position check.
        if (key.reply.name != nullptr) {
            EXPECT_TRUE(replyNames.insert(key.reply.name).second) << Name(key);
            EXPECT_TRUE(positions.insert(key.reply.position).second) << Name(key);
        }
    }
}

// Writing keys section by section keeps a new file in one block per section.
TEST_F(SettingKeysTest, SavedKeysOfOneSectionAreTogether) {
    std::set<std::string> finished;
    std::string current;
    for (const SettingKey& key : SettingKeys()) {
        // Memory-only keys are ignored, and so is a run of keys from the section already open;
        // comparing the char pointer with a std::string compares the text.
        if (key.storage == SettingStorage::MemoryOnly || key.section == current) {
            continue;
        }
        // For sections A, A, B, A, the last A fails because A was moved to finished when B began.
        EXPECT_FALSE(finished.contains(key.section)) << Name(key);
        // current is empty only before the first saved key, so no empty section name is recorded.
        if (!current.empty()) {
            finished.insert(current);
        }
        current = key.section;
    }
}

}  // namespace
}  // namespace zentrana
