#pragma once

#include <charconv>
#include <filesystem>
#include <functional>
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

// An option that takes a value; read returns false when the value is not acceptable.
struct ValueOption {
    std::string name;
    std::function<bool(const std::string& value)> read;
};

// Reads "--name value" pairs of the given options, and --help / -h into help. Returns the
// error text for the first argument that cannot be read, or an empty text.
std::string ReadOptions(int argc, char** argv, const std::vector<ValueOption>& options, bool& help);

// The service program in the folder of the running benchmark (the build's bin folder).
std::filesystem::path ServiceNextToThisProgram();

}  // namespace zentrana::bench
