#pragma once

#include <filesystem>
#include <string>

namespace zentrana::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& file);
void WriteWholeFile(const std::filesystem::path& file, const std::string& content);
// Every file of a folder, in name order, one after the other (a log folder: oldest file first).
std::string ReadFolderFiles(const std::filesystem::path& folder);

}  // namespace zentrana::test
