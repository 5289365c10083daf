/*
 * Checks that a refused welcome carries its account name back out, that other welcomes give no
 * refusal, and the message shown when there is one.
 */
#include "service/protocol/consolerefusal.h"

#include <gtest/gtest.h>

#include "service/protocol/envelope.h"

namespace zentrana {
namespace {

TEST(ConsoleRefusal, ARefusedWelcomeNamesItsAccount) {
    EXPECT_EQ(RefusedAccount(RefusedWelcome("carol")), "carol");
    EXPECT_EQ(RefusedAccount(RefusedWelcome("a\"b<c")), "a\"b<c");
}

TEST(ConsoleRefusal, AnyOtherWelcomeIsNoRefusal) {
    EXPECT_EQ(RefusedAccount(kWelcome), std::nullopt);
    EXPECT_EQ(RefusedAccount("not xml"), std::nullopt);
    // A refusal without an account name gives an empty name, not nullopt.
    EXPECT_EQ(RefusedAccount("<QXSERVER><VERSION AUTHORIZED=\"FALSE\"></VERSION></QXSERVER>"),
              std::string());
}

TEST(ConsoleRefusal, TheMessageSaysWhoAndWhatToDo) {
    EXPECT_EQ(RefusalMessage("carol"),
              "carol is not allowed to manage Zentrana. Ask an administrator to add this account "
              "to the group zentrana.");
}

}  // namespace
}  // namespace zentrana
