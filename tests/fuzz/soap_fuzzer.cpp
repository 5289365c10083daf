// Answers of a CUCM (or of whatever answers in its place) to the discovery requests: the AXL
// SQL answer and the RisPort device registrations.
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/axl/axlresponses.h"
#include "tests/fuzz/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentrana;
    using namespace zentrana::fuzz;
    const std::string response(AsText(data, size));

    const auto phones = ParseDeviceList(response);
    const TRisPortAnswer registrations = ParseRegisteredDevices(response);

    if (registrations.parsed) {
        Check(registrations.error.empty(), "a read answer carries an error");
    } else {
        Check(!registrations.error.empty(), "an answer that was not read says not why");
        Check(registrations.devices.empty(), "an answer that was not read lists devices");
    }
    Check(phones.has_value() || !registrations.parsed,
          "the same text is XML to one reader and not to the other");
    return 0;
}
