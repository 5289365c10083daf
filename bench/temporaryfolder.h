#pragma once

#include <filesystem>
#include <string_view>

namespace zentrana::bench {

// A fresh folder under the system's temporary folder, named "<prefix>-" and a random part, so
// that a run starts from nothing and leaves nothing behind. Throws std::runtime_error when the
// folder cannot be created; removed with everything in it on destruction.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(std::string_view prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace zentrana::bench
