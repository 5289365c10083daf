#pragma once

#include <string>
#include <vector>

namespace zentrana {

// Runs a program found on PATH with the given arguments, no shell in between, and waits for it.
// True when it ran and ended with status 0.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace zentrana
