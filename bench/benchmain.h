#pragma once

#include <exception>
#include <iostream>
#include <string_view>

namespace zentrana::bench {

// The frame of a benchmark's main: --help prints the usage; an option that cannot be read is
// named with the usage and ends the program with 2; a failure while measuring ends it with 1
// after its message. Options carries help and error as its parse function filled them in.
template <typename Options>
int RunBenchmark(const char* name, std::string_view usage, int argc, char** argv,
                 Options (*parse)(int, char**), int (*run)(const Options&)) {
    const Options options = parse(argc, argv);
    if (options.help) {
        std::cout << usage;
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << name << ": " << options.error << "\n\n" << usage;
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::cerr << name << ": " << error.what() << "\n";
        return 1;
    }
}

}  // namespace zentrana::bench
