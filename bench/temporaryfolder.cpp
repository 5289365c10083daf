#include "bench/temporaryfolder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace zentrana::bench {

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

// Best effort: a destructor must not throw, and a folder left in the temporary folder harms
// nothing.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace zentrana::bench
