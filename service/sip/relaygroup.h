#pragma once

#include <memory>
#include <vector>

#include "service/audio/rtpdestination.h"
#include "service/phones/executerequest.h"
#include "service/storage/pagegroup.h"

namespace zentrana {

// A paging group that a live page has loaded: where its audio goes and who plays it.
struct RelayGroup {
    PageGroup group;
    std::vector<PagePhone> phones;
};

// The phone's own volume, or the group's for a phone whose volume is -1.
int PlayVolume(const PagePhone& phone, const PageGroup& group);

// The group's multicast address and port with its time-to-live, leaving by its interface when
// that is an address of this machine. Nothing (and one log line) when the address is not a
// multicast group or no socket can be opened: a page never turns into unicast to some host.
std::unique_ptr<TRtpDestination> OpenGroupDestination(const PageGroup& group);

}  // namespace zentrana
