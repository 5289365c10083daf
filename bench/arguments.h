#pragma once

#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

namespace zentrana::bench {

// A whole decimal number in [minimum, maximum], or false.
template <typename Number>
bool ParseNumber(const std::string& text, Number minimum, Number maximum, Number& out) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum ||
        value > maximum) {
        return false;
    }
    out = value;
    return true;
}

// "1,8,64" -> {1, 8, 64}; false when an item is not a number in [minimum, maximum].
bool ParseNumberList(const std::string& text, int minimum, int maximum, std::vector<int>& out);

// The service program in the folder of the running benchmark (the build's bin folder).
std::filesystem::path ServiceNextToThisProgram();

}  // namespace zentrana::bench
