// The command tables the service runs hold exactly the names that zentranactl reads from
// DispatchedCommands: a command added to a table without its name (or listed without a handler)
// fails here rather than in an administrator's shell.
#include "service/protocol/commandnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "service/commands/mainfunctions.h"
#include "service/commands/zonemanagerfunctions.h"
#include "tests/commands/devicemanagerfixture.h"

namespace zentrana::test {
namespace {

std::vector<std::string> Listed(std::string_view object) {
    for (const auto& names : DispatchedCommands()) {
        if (names.object == object) {
            std::vector<std::string> commands(names.commands.begin(), names.commands.end());
            std::sort(commands.begin(), commands.end());
            return commands;
        }
    }
    return {};
}

TEST_F(DeviceManagerTest, EveryCommandTableRunsExactlyTheListedNames) {
    EXPECT_EQ(Manager().CommandNames(), Listed("DEVICEMANAGER"));
    EXPECT_EQ(TMainFunctions(Store()).CommandNames(), Listed("MAIN"));
    EXPECT_EQ(ZoneManagerCommandNames(), Listed("ZONEMANAGER"));
}

TEST(CommandTable, RefusesANameThatIsNotListedForItsObject) {
    const CommandHandler nothing = [](const QxRequest&, std::string&, TThreadDB&) {};
    EXPECT_THROW(CommandTable("MAIN", {{"PINGSERVR", nothing}}), std::logic_error);
    EXPECT_THROW(CommandTable("MAIN", {{"LISTPAGES", nothing}}), std::logic_error);
    EXPECT_NO_THROW(CommandTable("DEVICEMANAGER", {{"LISTPAGES", nothing}}));
    CommandTable objects;
    EXPECT_THROW(objects.Add("DEVICEMANGER", nothing), std::logic_error);
}

TEST(UndispatchedReason, NamesWhatIsUnknownAndWhatThereIs) {
    EXPECT_EQ(UndispatchedReason("MAIN", "PINGSERVER"), "");
    EXPECT_EQ(UndispatchedReason("MAIN", "PINGSERVR"),
              "MAIN has no command PINGSERVR (it has GETCONFIGSETTINGS, PINGSERVER, SETOPTIONS)");
    EXPECT_EQ(UndispatchedReason("main", "PINGSERVER"),
              "the service has no command object main (it has MAIN, DEVICEMANAGER, ZONEMANAGER)");
}

}  // namespace
}  // namespace zentrana::test
