#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentrana {

// A CSV file that cannot be read or does not follow RFC 4180. The message says where.
class CsvError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The records of a CSV file; the first record names the columns and every other record has as
// many fields as it.
class CsvTable {
  public:
    CsvTable(std::vector<std::string> header, std::vector<std::vector<std::string>> rows)
        : header_(std::move(header)), rows_(std::move(rows)) {}

    const std::vector<std::string>& Header() const { return header_; }
    const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

    // Position of the first column of that name, ASCII case ignored.
    std::optional<std::size_t> ColumnIndex(const std::string& name) const;

  private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

// Parses RFC 4180 text: fields separated by commas, records by CRLF or LF, fields in double
// quotes may hold commas, line breaks and doubled quotes. A leading UTF-8 byte order mark and
// empty lines between records are skipped. Throws CsvError naming the line of the fault.
CsvTable ParseCsv(std::string_view text);

// Reads and parses a whole file. Throws CsvError, naming the file, when it cannot be read or is
// malformed.
CsvTable ReadCsvFile(const std::filesystem::path& file);

}  // namespace zentrana
