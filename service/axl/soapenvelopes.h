#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentrana {

// Both SOAP operations are served by CUCM's RisPort service.
inline constexpr std::string_view kRisPortPath = "/realtimeservice/services/RisPort";
// Sent with both operations: CUCM dispatches on the body, not on this header.
inline constexpr std::string_view kSelectCmDeviceAction =
    "http://schemas.cisco.com/ast/soap/action/#RisPort#SelectCmDevice";
// RisPort answers at most this many devices per request.
inline constexpr std::size_t kRisPortBatchSize = 200;

// ExecuteCCMSQLStatement asking for name, description and device pool of every phone.
std::string BuildExecuteSQLEnvelope();
// SelectCmDevice asking for the registration of the named devices.
std::string BuildSelectCmDeviceEnvelope(const std::vector<std::string>& deviceNames);

}  // namespace zentrana
