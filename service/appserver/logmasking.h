#pragma once

#include <string>
#include <string_view>

namespace zentrana {

// The request text with the value of every attribute whose name contains "PASSWORD" (in any
// letter case) replaced by asterisks, for log lines that quote a request.
std::string WithoutPasswords(std::string_view xml);

}  // namespace zentrana
