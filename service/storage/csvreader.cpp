/*
 * Reads CSV text into a CsvTable. ParseCsv strips a UTF-8 byte order mark, then CsvParser walks
 * the text with one position and a line counter and returns one record per call. The first
 * non-empty record becomes the header, and every later record must have as many fields, or
 * CsvError names its line. ReadCsvFile loads the whole file with POSIX open and read before
 * parsing and puts the file name in front of any error.
 */
#include "service/storage/csvreader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "service/storage/caseless.h"

namespace zentrana {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutByteOrderMark(std::string_view text) {
    // Only a mark at the very start is removed; substr keeps texts shorter than three bytes from
    // being read past their end.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    return text;
}

// Reads one record at a time from the text, counting lines for the error messages.
class CsvParser {
  public:
    explicit CsvParser(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    int Line() const { return line_; }

    // An empty line between records is no record of one empty field: a stray blank line at the
    // end of an export must not make the whole file fail on its field count.
    bool SkipEmptyLine() {
        if (!AtLineBreak()) {
            return false;
        }
        SkipLineBreak();
        return true;
    }

    std::vector<std::string> ParseRecord() {
        std::vector<std::string> fields;
        for (;;) {
            // Every record has at least one field, and a trailing comma yields an empty last
            // field: "a,b," at the end of the text gives three fields, a, b and an empty one.
            fields.push_back(ParseField());
            if (AtEnd()) {
                return fields;
            }
            if (AtLineBreak()) {
                SkipLineBreak();
                return fields;
            }
            ++pos_;  // the comma: a field ends only at a comma, a line break or the end
        }
    }

  private:
    char Current() const { return text_[pos_]; }
    bool At(char c) const { return !AtEnd() && Current() == c; }
    bool AtLineBreak() const {
        // A lone carriage return is no line break: outside quotes ParseUnquotedField rejects it,
        // and inside quotes it is kept as text.
        return At('\n') || (At('\r') && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n');
    }
    bool AtFieldEnd() const { return AtEnd() || At(',') || AtLineBreak(); }

    void SkipLineBreak() {
        // Skips both bytes of CRLF or the single LF, and counts the line.
        pos_ += At('\r') ? 2 : 1;
        ++line_;
    }

    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw CsvError("line " + std::to_string(line) + ": " + what);
    }

    std::string ParseField() { return At('"') ? ParseQuotedField() : ParseUnquotedField(); }

    std::string ParseUnquotedField() {
        const std::size_t start = pos_;
        while (!AtFieldEnd()) {
            if (At('"')) {
                Fail(line_, "double quote inside a field that is not quoted");
            }
            if (At('\r')) {
                Fail(line_, "carriage return without line feed outside quotes");
            }
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::string ParseQuotedField() {
        // The line where the field opens is kept so that an unclosed quote is reported there
        // rather than at the end of the text.
        const int startLine = line_;
        ++pos_;  // the opening quote
        std::string field;
        for (;;) {
            if (AtEnd()) {
                Fail(startLine, "quoted field is not closed");
            }
            if (At('"')) {
                ++pos_;
                // A quote followed by another quote is an escaped quote, so "a""b" yields a"b; any
                // other quote closes the field.
                if (!At('"')) {
                    break;
                }
                field += '"';
                ++pos_;
                continue;
            }
            // Line breaks inside quotes stay in the field, but are still counted so later errors
            // name the right line.
            if (At('\n')) {
                ++line_;
            }
            field += Current();
            ++pos_;
        }
        // Only a comma, a line break or the end may follow the closing quote, so "ab"c is
        // rejected.
        if (!AtFieldEnd()) {
            Fail(line_, "text after the closing quote of a field");
        }
        return field;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

void CheckFieldCount(const std::vector<std::string>& record, std::size_t expected, int line) {
    if (record.size() != expected) {
        throw CsvError("line " + std::to_string(line) + ": " + std::to_string(record.size()) +
                       " fields where the header has " + std::to_string(expected));
    }
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string ErrnoText() {
    return std::generic_category().message(errno);
}

std::string ReadFileText(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // O_CLOEXEC keeps the descriptor out of child processes; FileDescriptor closes it on every
    // exit, including the throws below.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw CsvError("cannot open " + name + ": " + ErrnoText());
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0) {
            return text;
        }
        if (count < 0) {
            // A read interrupted by a signal is retried instead of failing the import.
            if (errno == EINTR) {
                continue;
            }
            throw CsvError("cannot read " + name + ": " + ErrnoText());
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace

std::optional<std::size_t> CsvTable::ColumnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < header_.size(); ++i) {
        // Linear search where the first match wins, so a duplicated column name resolves to its
        // leftmost position.
        if (EqualsIgnoringCase(header_[i], name)) {
            return i;
        }
    }
    return std::nullopt;
}

CsvTable ParseCsv(std::string_view text) {
    CsvParser parser(WithoutByteOrderMark(text));
    std::optional<std::vector<std::string>> header;
    std::vector<std::vector<std::string>> rows;
    while (!parser.AtEnd()) {
        if (parser.SkipEmptyLine()) {
            continue;
        }
        // Taken before parsing because a quoted field can span lines, and the error should name
        // the line where the record starts.
        const int line = parser.Line();
        std::vector<std::string> record = parser.ParseRecord();
        if (!header) {
            // The header is checked against nothing, and a header-only file yields a table with no
            // rows.
            header = std::move(record);
            continue;
        }
        CheckFieldCount(record, header->size(), line);
        rows.push_back(std::move(record));
    }
    if (!header) {
        // Empty text, or text made only of blank lines, has no header.
        throw CsvError("no header row");
    }
    return CsvTable(std::move(*header), std::move(rows));
}

CsvTable ReadCsvFile(const std::filesystem::path& file) {
    const std::string text = ReadFileText(file);
    // Only parse errors are wrapped here; ReadFileText already names the file in its own messages.
    try {
        return ParseCsv(text);
    } catch (const CsvError& error) {
        throw CsvError(file.filename().string() + " " + error.what());
    }
}

}  // namespace zentrana
