#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zentrana {

// A Windows-style ini file kept line by line, so that a save preserves comments, blank lines and
// every section and key the caller does not touch, in their places.
//
// Format: "[Section]" lines and "key=value" lines; section and key names match case-insensitively
// and are trimmed, values are trimmed. Lines starting with ';' or '#', lines without '=' and keys
// before the first section are kept as they are and never read. When a section or key occurs
// twice, the first one is read and changed (as the Windows profile functions do).
class IniFile {
  public:
    IniFile() = default;

    // Replaces the content with the file's. False when the file does not exist or cannot be read
    // (the content is then empty).
    bool Load(const std::filesystem::path& file);
    // Replaces the content with `text`.
    void Parse(const std::string& text);
    // The content as it would be written.
    std::string Text() const;
    // Writes the content atomically: a temporary file in the same folder, flushed, then renamed
    // over `file`. The file gets `mode`. Throws std::runtime_error when it cannot be written.
    void Save(const std::filesystem::path& file, unsigned mode = 0600) const;

    bool HasSection(const std::string& section) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    // The trimmed value, or nothing when the section or key is missing.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;

    // Readers in the manner of Delphi's TIniFile: a missing key or a value that does not convert
    // reads as `fallback`. Integers are decimal (or hexadecimal with "$" or "0x"), 32-bit;
    // booleans are integers, true when not 0; reals use '.' as the decimal separator.
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback) const;
    int GetInt(const std::string& section, const std::string& key, int fallback) const;
    bool GetBool(const std::string& section, const std::string& key, bool fallback) const;
    double GetDouble(const std::string& section, const std::string& key, double fallback) const;

    // Changes the first matching key in place, or adds the key after the last key of the section,
    // or adds the section at the end of the file. Values must not contain line breaks (they are
    // replaced by spaces).
    void Set(const std::string& section, const std::string& key, const std::string& value);
    void SetInt(const std::string& section, const std::string& key, int value);
    void SetBool(const std::string& section, const std::string& key, bool value);

    // Conversions used by the readers, exposed for the legacy reader: nothing when `text` does
    // not convert.
    static std::optional<int> ToInt(const std::string& text);
    static std::optional<double> ToDouble(const std::string& text);

  private:
    enum class Kind { Other, Section, Key };
    struct Line {
        Kind kind = Kind::Other;
        std::string raw;    // the line as written (without the line break)
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed
    };

    // Index of the first section header with this name, or -1.
    long FindSection(const std::string& section) const;
    // Index of the key's line in the first such section, or -1.
    long FindKey(const std::string& section, const std::string& key) const;

    std::vector<Line> lines_;
    bool crlf_ = false;  // the loaded text used CR LF line breaks
};

}  // namespace zentrana
