#pragma once

#include <cstdint>
#include <string>

#include "service/audio/rtppackets.h"

namespace zentrana {

// Uniform in 0 .. bound - 1, from the cryptographic generator. Throws std::runtime_error when
// the generator fails.
std::uint32_t RandomBelow(std::uint32_t bound);

// Four bytes, each 0 .. 254.
TSsrc RandomSsrc();

// 40 characters shaped user@host: 16 decimal digits, "@", "paging", 13 decimal digits, ".lan".
std::string RandomCName();

}  // namespace zentrana
