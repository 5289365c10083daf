#include "service/storage/csvreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace zentrana::test {
namespace {

using ::testing::HasSubstr;
using Records = std::vector<std::vector<std::string>>;

struct ParseCase {
    std::string name;
    std::string text;
    std::vector<std::string> header;
    Records rows;
};

TEST(CsvReaderTest, ParsesWellFormedText) {
    const std::vector<ParseCase> cases = {
        {"lf line ends", "a,b\n1,2\n3,4\n", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        {"crlf line ends", "a,b\r\n1,2\r\n", {"a", "b"}, {{"1", "2"}}},
        {"no line break after the last record", "a,b\n1,2", {"a", "b"}, {{"1", "2"}}},
        {"header only", "a,b\n", {"a", "b"}, {}},
        {"empty fields", "a,b,c\n,,\n", {"a", "b", "c"}, {{"", "", ""}}},
        {"quoted comma", "a,b\n\"x,y\",2\n", {"a", "b"}, {{"x,y", "2"}}},
        {"doubled quotes", "a\n\"say \"\"hi\"\"\"\n", {"a"}, {{"say \"hi\""}}},
        {"quoted empty field", "a,b\n\"\",2\n", {"a", "b"}, {{"", "2"}}},
        {"quoted lf kept", "a,b\n\"one\ntwo\",2\n", {"a", "b"}, {{"one\ntwo", "2"}}},
        {"quoted crlf kept", "a,b\r\n\"one\r\ntwo\",2\r\n", {"a", "b"}, {{"one\r\ntwo", "2"}}},
        {"quoted header", "\"a\",\"b,c\"\n1,2\n", {"a", "b,c"}, {{"1", "2"}}},
        {"spaces are data", "a,b\n x , y \n", {"a", "b"}, {{" x ", " y "}}},
        {"byte order mark skipped",
         "\xEF\xBB\xBF"
         "a,b\n1,2\n",
         {"a", "b"},
         {{"1", "2"}}},
        {"empty lines skipped", "a,b\n\n1,2\r\n\r\n3,4\n\n", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        {"utf-8 text", "a\n\"Zürich Süd\"\n", {"a"}, {{"Zürich Süd"}}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE tags any failure below with the case name.
        SCOPED_TRACE(c.name);
        const CsvTable table = ParseCsv(c.text);
        EXPECT_EQ(table.Header(), c.header);
        EXPECT_EQ(table.Rows(), c.rows);
    }
}

struct ErrorCase {
    std::string name;
    std::string text;
    std::string message;
};

TEST(CsvReaderTest, RejectsMalformedTextNamingTheLine) {
    const std::vector<ErrorCase> cases = {
        {"empty text", "", "no header row"},
        {"only empty lines", "\n\r\n", "no header row"},
        {"quote never closed", "a,b\n1,2\n\"open,3\n4,5\n", "line 3: quoted field is not closed"},
        {"text after closing quote", "a,b\n\"x\"y,2\n", "line 2: text after the closing quote"},
        {"quote inside unquoted field", "a,b\n1,x\"y\"\n", "line 2: double quote inside"},
        {"bare carriage return", "a,b\r1,2\n", "line 1: carriage return without line feed"},
        {"too few fields", "a,b,c\n1,2,3\n1,2\n", "line 3: 2 fields where the header has 3"},
        {"too many fields", "a,b\n1,2,3\n", "line 2: 3 fields where the header has 2"},
        {"line count after quoted break", "a,b\n\"x\ny\",1\n1\n", "line 4: 1 fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseCsv(c.text);
            // Reached only if no exception was thrown; an exception of another type escapes the
            // loop and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const CsvError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

TEST(CsvReaderTest, FindsColumnsIgnoringCase) {
    // Two headers differ only in case, and the lookup of zoneid is expected to give the first of
    // them, index 0.
    const CsvTable table = ParseCsv("ZoneID,zonename,zoneid\n1,a,2\n");
    EXPECT_EQ(table.ColumnIndex("zoneid"), 0u);
    EXPECT_EQ(table.ColumnIndex("ZONENAME"), 1u);
    // A missing column gives nullopt rather than an exception.
    EXPECT_EQ(table.ColumnIndex("sipcode"), std::nullopt);
}

TEST(CsvReaderTest, FileErrorsNameTheFile) {
    TempDir dir;
    EXPECT_THAT(
        [&] { ReadCsvFile(dir.path() / "zone.csv"); },
        ::testing::ThrowsMessage<CsvError>(HasSubstr("cannot open zone.csv: No such file")));

    WriteWholeFile(dir.path() / "zone.csv", "a,b\n\"open\n");
    EXPECT_THAT([&] { ReadCsvFile(dir.path() / "zone.csv"); },
                ::testing::ThrowsMessage<CsvError>(
                    HasSubstr("zone.csv line 2: quoted field is not closed")));

    // A directory of that name is expected to fail at reading rather than at opening.
    std::filesystem::create_directory(dir.path() / "ciscozone.csv");
    EXPECT_THAT([&] { ReadCsvFile(dir.path() / "ciscozone.csv"); },
                ::testing::ThrowsMessage<CsvError>(HasSubstr("cannot read ciscozone.csv")));
}

TEST(CsvReaderTest, ReadsAFileByteForByte) {
    TempDir dir;
    // CRLF inside quotes must come back unchanged, so the file is read with no newline
    // translation.
    WriteWholeFile(dir.path() / "zone.csv", "zoneid,zonename\r\n1,\"Hall, \"\"A\"\"\r\nwest\"\r\n");
    const CsvTable table = ReadCsvFile(dir.path() / "zone.csv");
    EXPECT_EQ(table.Rows(), (Records{{"1", "Hall, \"A\"\r\nwest"}}));
}

}  // namespace
}  // namespace zentrana::test
