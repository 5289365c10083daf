/*
 * Creates a uniquely named folder with mkdtemp and removes it with all its contents when the
 * TempDir is destroyed, ignoring any failure. The free helpers read and write whole files byte for
 * byte, and join every entry of a folder in sorted path order.
 */
#include "tests/support/tempdir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace zentrana::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in this buffer in place, so the string itself becomes
    // the final path.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zentrana-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing; if removal fails, the folder is
    // left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string ReadFolderFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // If the folder is missing or listing fails, the loop stops quietly, and the text holds only
    // the files listed before that (none if the folder is missing).
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        files.push_back(it->path());
    }
    // Every entry shares the same parent folder, so sorting full paths sorts by file name.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& file : files) {
        text += ReadWholeFile(file);
    }
    return text;
}

}  // namespace zentrana::test
