#pragma once

#include <chrono>
#include <functional>

#include "console/client/responseclient.h"

namespace zentrana::console {

// How long start-up looks at the connection before it warns the user, and how often.
inline constexpr std::chrono::milliseconds kConnectionWait{4500};
inline constexpr std::chrono::milliseconds kConnectionCheck{30};

// Returns once the client is connected or the service has refused this account. Each time a wait of
// kConnectionWait passes without a connection, warn is called (it returns when the user has
// dismissed the warning) and the wait begins again; there is no way on without the service.
void WaitForConnection(const TQXAppServerResponseClient& client, const std::function<void()>& warn);

// True when the service's greeting, awaited for at most kConnectionWait once connected, refuses
// this account. The connection is up before the greeting arrives.
bool AccountRefused(const TQXAppServerResponseClient& client);

}  // namespace zentrana::console
