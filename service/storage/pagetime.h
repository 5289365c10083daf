#pragma once

#include <chrono>
#include <string>

namespace zentrana {

// The UTC time as the page history stores it: "YYYY-MM-DDTHH:MM:SS.mmmZ", milliseconds cut
// (not rounded), so that the text sorts as the times do.
std::string PageTimeText(std::chrono::system_clock::time_point time);

}  // namespace zentrana
