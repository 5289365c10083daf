/*
 * Reads, edits and writes an ini file while keeping its text line for line. Load reads the bytes
 * and hands them to Parse, which turns each line into a Line record holding the raw text plus, for
 * headers and keys, the trimmed name and value. Readers find a key by scanning from the first
 * matching header to the next header. Set rewrites a key's raw text or inserts a line, so
 * untouched lines keep their exact text. Text joins the raw lines with the first line's break
 * style, and Save writes that through a temporary file renamed over the target.
 */
#include "service/host/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zentrana {

namespace {

// Strips the same whitespace set from both ends, so "  Port  " gives "Port"; an empty or
// all-whitespace string gives an empty one.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// Folds case only for ASCII bytes: bytes of 0x80 and above must be identical, so non-ASCII letters
// that differ only in case do not match. The unsigned char casts keep std::tolower within its
// defined input range.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        if (x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y))
            continue;
        return false;
    }
    return true;
}

// Replaces each CR and LF with a space, keeping the length, so a value can never split its key
// line in two when written.
std::string OneLine(std::string value) {
    for (char& c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return value;
}

// Reads errno at the moment of the call, so callers must build the message before close or unlink
// can change errno.
std::string ErrnoText(const std::string& what, const std::filesystem::path& file) {
    return what + " " + file.string() + ": " + std::strerror(errno);
}

}  // namespace

bool IniFile::Load(const std::filesystem::path& file) {
    // Cleared first so that a file that cannot be opened leaves an empty content, not the previous
    // one.
    lines_.clear();
    crlf_ = false;
    // Binary mode keeps each CR, which Parse needs in order to detect CR LF breaks.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return false;
    Parse(text.str());
    return true;
}

void IniFile::Parse(const std::string& text) {
    lines_.clear();
    crlf_ = false;
    bool inSection = false;
    std::size_t pos = 0;
    bool first = true;
    // Splits on LF: text after the last LF becomes a final line, while a trailing LF adds no empty
    // line, so "a", LF, "b", LF gives two lines.
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        const bool hasBreak = end != std::string::npos;
        if (!hasBreak)
            end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = hasBreak ? end + 1 : end;
        // A CR before the LF is stripped from every line, but only the first line sets crlf_, so a
        // mixed file is written back entirely in the first line's style.
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
            if (first)
                crlf_ = true;
        }
        first = false;

        Line line;
        line.raw = raw;
        const std::string trimmed = Trim(raw);
        // The name runs up to the last ']', so "[Main] x" names Main and "[Main]x]" names
        // "Main]x". A '[' line without ']' stays Other and leaves the current section unchanged,
        // and "[]" makes a section with an empty name.
        if (!trimmed.empty() && trimmed.front() == '[') {
            const auto close = trimmed.rfind(']');
            if (close != std::string::npos && close > 0) {
                line.kind = Kind::Section;
                line.name = Trim(trimmed.substr(1, close - 1));
                inSection = true;
            }
        } else if (inSection && !trimmed.empty() && trimmed.front() != ';' &&
                   trimmed.front() != '#') {
            // Only the first '=' splits, so a value may itself contain '=': " Path = a=b " gives
            // name Path and value "a=b".
            const auto eq = trimmed.find('=');
            if (eq != std::string::npos) {
                std::string name = Trim(trimmed.substr(0, eq));
                // A line starting with '=' has an empty name and stays Other.
                if (!name.empty()) {
                    line.kind = Kind::Key;
                    line.name = std::move(name);
                    line.value = Trim(trimmed.substr(eq + 1));
                }
            }
        }
        // Every line, recognised or not, is kept so that Text can reproduce it.
        lines_.push_back(std::move(line));
    }
}

std::string IniFile::Text() const {
    // Every line, the last included, gets a break, so a file that ended without one gains one when
    // saved.
    const char* br = crlf_ ? "\r\n" : "\n";
    std::string out;
    for (const Line& line : lines_) {
        out += line.raw;
        out += br;
    }
    return out;
}

void IniFile::Save(const std::filesystem::path& file, unsigned mode) const {
    const std::string content = Text();
    // The temporary file goes in the target's folder so that the rename stays within one
    // filesystem and replaces the target in one step.
    std::filesystem::path dir = file.parent_path();
    if (dir.empty())
        dir = ".";
    // The leading dot hides the temporary file; mkostemp replaces the six X's in place, hence the
    // writable, NUL-terminated copy of the pattern.
    std::string pattern = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(ErrnoText("Cannot create a temporary file for", file));
    const std::filesystem::path temp(name.data());
    // Builds the message before close and unlink so that errno still names the failed step, then
    // removes the temporary file; the target is untouched.
    auto fail = [&](const std::string& what) {
        const std::string message = ErrnoText(what, file);
        ::close(fd);
        ::unlink(temp.c_str());
        throw std::runtime_error(message);
    };
    // fchmod sets the mode exactly, independent of the umask, before any content is written.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
        fail("Cannot set the mode of");
    const char* data = content.data();
    std::size_t left = content.size();
    // write may take fewer bytes than asked; the loop resumes after the written part and retries
    // calls interrupted by a signal.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The content reaches the disk before the rename makes it visible under the target's name.
    if (::fsync(fd) != 0)
        fail("Cannot flush");
    // fail cannot be used here because the descriptor is already released; the temporary file is
    // still removed.
    if (::close(fd) != 0) {
        const std::string message = ErrnoText("Cannot close", file);
        ::unlink(temp.c_str());
        throw std::runtime_error(message);
    }
    // On failure the old file is left as it was and only the temporary file is removed.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const std::string message = ErrnoText("Cannot replace", file);
        ::unlink(temp.c_str());
        throw std::runtime_error(message);
    }
    // Make the rename itself durable; a failure here does not undo the save.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Trims the wanted name like the stored ones and returns the first matching header, so a later
// header with the same name is never found.
long IniFile::FindSection(const std::string& section) const {
    const std::string wanted = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && EqualNoCase(lines_[i].name, wanted)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

long IniFile::FindKey(const std::string& section, const std::string& key) const {
    const long start = FindSection(section);
    if (start < 0)
        return -1;
    const std::string wanted = Trim(key);
    // Searches only up to the next header of any name, so keys in a repeated section of the same
    // name are never read.
    for (std::size_t i = static_cast<std::size_t>(start) + 1; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section)
            break;
        if (lines_[i].kind == Kind::Key && EqualNoCase(lines_[i].name, wanted)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool IniFile::HasSection(const std::string& section) const {
    return FindSection(section) >= 0;
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
    return FindKey(section, key) >= 0;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
    const long i = FindKey(section, key);
    if (i < 0)
        return std::nullopt;
    return lines_[static_cast<std::size_t>(i)].value;
}

std::string IniFile::GetString(const std::string& section, const std::string& key,
                               const std::string& fallback) const {
    auto value = Get(section, key);
    return value ? *value : fallback;
}

std::optional<int> IniFile::ToInt(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    std::size_t pos = 0;
    if (s[pos] == '+' || s[pos] == '-') {
        negative = s[pos] == '-';
        ++pos;
    }
    // The sign and the "$" or "0x" prefix are taken by hand because from_chars accepts neither for
    // an unsigned magnitude: "-$1F" gives -31, while a bare "0x" gives nothing.
    int base = 10;
    if (pos < s.size() && s[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    if (pos >= s.size())
        return std::nullopt;
    unsigned long long magnitude = 0;
    const char* begin = s.data() + pos;
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(begin, end, magnitude, base);
    // Any trailing character, as in "12abc", rejects the whole text.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    long long value = 0;
    // The magnitude is bounded first so that negating it cannot overflow; the int range then
    // decides, so "-2147483648" converts and "2147483648" does not.
    if (magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
        return std::nullopt;
    }
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<double> IniFile::ToDouble(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty())
        return std::nullopt;
    std::size_t pos = 0;
    if (s[0] == '+')
        pos = 1;  // from_chars does not take a plus sign
    if (pos >= s.size())
        return std::nullopt;
    double value = 0;
    const char* begin = s.data() + pos;
    const char* end = s.data() + s.size();
    // from_chars ignores the locale, so '.' is always the decimal separator; general accepts both
    // fixed and exponent forms such as 1.5e3.
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

int IniFile::GetInt(const std::string& section, const std::string& key, int fallback) const {
    auto value = Get(section, key);
    if (!value)
        return fallback;
    // A value that is present but does not convert, such as "ten", also reads as fallback.
    auto number = ToInt(*value);
    return number ? *number : fallback;
}

bool IniFile::GetBool(const std::string& section, const std::string& key, bool fallback) const {
    // The fallback passes through as 1 or 0: "2" reads true, "0" false, and "yes" does not convert
    // and so gives the fallback.
    return GetInt(section, key, fallback ? 1 : 0) != 0;
}

double IniFile::GetDouble(const std::string& section, const std::string& key,
                          double fallback) const {
    auto value = Get(section, key);
    if (!value)
        return fallback;
    auto number = ToDouble(*value);
    return number ? *number : fallback;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string name = Trim(key);
    // Key and value are trimmed as Parse trims them, so the comparison below matches what Get
    // would read back.
    const std::string text = Trim(OneLine(value));
    const long existing = FindKey(section, name);
    if (existing >= 0) {
        Line& line = lines_[static_cast<std::size_t>(existing)];
        if (line.value == text)
            return;  // keep the line exactly as it is
        // A changed value rewrites the whole line from the stored name, dropping any original
        // spacing around '='.
        line.value = text;
        line.raw = line.name + "=" + text;
        return;
    }
    Line line;
    line.kind = Kind::Key;
    line.name = name;
    line.value = text;
    line.raw = name + "=" + text;
    const long start = FindSection(section);
    // A missing section is appended at the end of the file, under a header built from the trimmed
    // section argument.
    if (start < 0) {
        Line header;
        header.kind = Kind::Section;
        header.name = Trim(section);
        header.raw = "[" + header.name + "]";
        lines_.push_back(std::move(header));
        lines_.push_back(std::move(line));
        return;
    }
    // After the last key of the section, or right after its header.
    std::size_t insertAt = static_cast<std::size_t>(start) + 1;
    for (std::size_t i = insertAt; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section)
            break;
        // insertAt follows the last key only, so comments and blank lines after it stay below the
        // new key.
        if (lines_[i].kind == Kind::Key)
            insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<long>(insertAt), std::move(line));
}

void IniFile::SetInt(const std::string& section, const std::string& key, int value) {
    // Written in decimal, which ToInt reads back unchanged.
    Set(section, key, std::to_string(value));
}

void IniFile::SetBool(const std::string& section, const std::string& key, bool value) {
    // "1" and "0" are what GetBool reads as true and false.
    Set(section, key, value ? "1" : "0");
}

}  // namespace zentrana
