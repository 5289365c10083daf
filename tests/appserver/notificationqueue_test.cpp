/*
 * Follows the queue's life cycle. Appends before Open and after Close are dropped. A drain returns
 * newest first and empties the queue. Close also discards what was still pending.
 */
#include "service/appserver/notificationqueue.h"

#include <gtest/gtest.h>

namespace zentrana {
namespace {

TEST(NotificationQueue, DrainsNewestFirstAndDropsWhileClosed) {
    NotificationQueue queue;
    queue.Append("before start");
    queue.Open();
    queue.Append("a");
    queue.Append("b");
    queue.Append("c");
    EXPECT_EQ(queue.TakeNewestFirst(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(queue.TakeNewestFirst().empty());
    queue.Append("pending");
    queue.Close();
    queue.Append("after stop");
    EXPECT_TRUE(queue.TakeNewestFirst().empty());
}

}  // namespace
}  // namespace zentrana
