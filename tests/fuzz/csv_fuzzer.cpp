// CSV exports of an older installation: what the parser accepts has a field per column in every
// row, and writing the table back with every field quoted reads as the same table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/storage/csvreader.h"
#include "tests/fuzz/fuzzcheck.h"

namespace zentrana::fuzz {

namespace {

void AppendRecord(const std::vector<std::string>& fields, std::string& text) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += i == 0 ? "\"" : ",\"";
        for (const char c : fields[i]) {
            text += c;
            if (c == '"') {
                text += '"';
            }
        }
        text += '"';
    }
    text += "\r\n";
}

std::string Quoted(const CsvTable& table) {
    std::string text;
    AppendRecord(table.Header(), text);
    for (const auto& row : table.Rows()) {
        AppendRecord(row, text);
    }
    return text;
}

void CheckFieldCounts(const CsvTable& table) {
    for (const auto& row : table.Rows()) {
        Check(row.size() == table.Header().size(), "a row has another field count than the header");
    }
}

void CheckColumnLookup(const CsvTable& table) {
    const auto first = table.ColumnIndex(table.Header().front());
    Check(first.has_value() && *first == 0, "the first column is not found by its own name");
}

void CheckQuotedRoundTrip(const CsvTable& table) {
    try {
        const CsvTable again = ParseCsv(Quoted(table));
        Check(again.Header() == table.Header() && again.Rows() == table.Rows(),
              "the table written back with quotes reads differently");
    } catch (const CsvError& error) {
        Fail(std::string("the table written back with quotes is refused: ") + error.what());
    }
}

}  // namespace

}  // namespace zentrana::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentrana;
    using namespace zentrana::fuzz;
    try {
        const CsvTable table = ParseCsv(AsText(data, size));
        Check(!table.Header().empty(), "a table without columns was accepted");
        CheckFieldCounts(table);
        CheckColumnLookup(table);
        CheckQuotedRoundTrip(table);
    } catch (const CsvError&) {
        // Refused with a message naming the line: the expected outcome for malformed text.
    }
    return 0;
}
