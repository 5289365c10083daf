#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentrana {

// The only frame that a console connection opened by an account that may not manage the service
// receives before it is closed: the welcome with AUTHORIZED="FALSE", and in ACCOUNT the account
// the service saw (through an SSH tunnel, the administrator's account on the server).
std::string RefusedWelcome(std::string_view account);

// The account of a refused welcome; nothing when the welcome lets the console in. An empty text
// when the service named no account.
std::optional<std::string> RefusedAccount(std::string_view welcome);

// What a console and zentranactl tell a refused user.
std::string RefusalMessage(std::string_view account);

}  // namespace zentrana
