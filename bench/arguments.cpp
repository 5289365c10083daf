/*
 * Turns command-line text into checked numbers and option values for the benchmarks, and finds the
 * service program beside the running one. ReadOptions walks the arguments in pairs and hands each
 * value to the read callback of the option with that name. ParseNumberList splits text on commas
 * and checks each piece with ParseNumber.
 */
#include "bench/arguments.h"

#include <algorithm>

namespace zentrana::bench {

// The loop runs while start <= size, so the piece after the last comma is parsed too; an empty
// text or a trailing comma yields an empty piece, which from_chars rejects. Example "1,8,64":
// pieces "1", "8", "64", then start becomes 7 > 6 and the loop ends. out is only replaced when
// every piece passes.
bool ParseNumberList(const std::string& text, int minimum, int maximum, std::vector<int>& out) {
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        int number = 0;
        if (!ParseNumber(text.substr(start, comma - start), minimum, maximum, number)) {
            return false;
        }
        numbers.push_back(number);
        start = comma + 1;
    }
    out = std::move(numbers);
    return true;
}

std::string ReadOptions(int argc, char** argv, const std::vector<ValueOption>& options,
                        bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
            continue;
        }
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const ValueOption& o) { return o.name == argument; });
        if (!hasValue || option == options.end() || !option->read(value)) {
            return "invalid argument: " + argument + (hasValue ? " " + value : "");
        }
        ++i;
    }
    return {};
}

std::filesystem::path ServiceNextToThisProgram() {
    std::error_code error;
    // Reads the running program's own path from Linux's /proc; if that fails, only the bare
    // program name is returned.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("zentranasvc") : self.parent_path() / "zentranasvc";
}

}  // namespace zentrana::bench
