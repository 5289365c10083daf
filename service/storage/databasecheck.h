#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace zentrana {

// Why an existing database file must not be used: it is not a SQLite database, it is truncated,
// or it fails SQLite's quick check. nullopt when it passes. The file is opened read-only, so a
// broken file is left exactly as it is for whoever repairs it.
std::optional<std::string> DatabaseFileProblem(const std::filesystem::path& file);

// The service's database exists but is broken; the service refuses to start on it.
class BrokenDatabase : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace zentrana
