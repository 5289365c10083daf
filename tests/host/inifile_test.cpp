/*
 * Tests IniFile: section and key names match in any case, values are trimmed, and Set edits the
 * parsed text while keeping comments, blank lines, order and line endings. ToInt takes decimal, $
 * hex and 0x hex and refuses anything outside int or with trailing text; a boolean is an integer
 * that is true when nonzero. Load and Save go through a real file in a temporary directory.
 */
#include "service/host/inifile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

TEST(IniFileTest, ReadsSectionsAndKeysCaseInsensitivelyWithTrimmedValues) {
    IniFile ini;
    // Spaces around keys, around values and inside the section brackets are trimmed, while the
    // space inside "two words" stays.
    ini.Parse("[Main]\n  AppServerPort =  1234  \nName=two words \n[ sip ]\nSIPDomain=example\n");
    EXPECT_EQ(ini.Get("main", "appserverport"), "1234");
    EXPECT_EQ(ini.Get("MAIN", "NAME"), "two words");
    EXPECT_EQ(ini.Get("SIP", "sipdomain"), "example");
    // A key belongs to its own section: SIPDomain is not found under Main.
    EXPECT_EQ(ini.Get("Main", "SIPDomain"), std::nullopt);
    EXPECT_EQ(ini.Get("Other", "x"), std::nullopt);
    EXPECT_TRUE(ini.HasSection("Sip"));
    EXPECT_FALSE(ini.HasSection("Other"));
    EXPECT_EQ(ini.GetInt("Main", "AppServerPort", 0), 1234);
}

TEST(IniFileTest, CommentsKeysOutsideSectionsAndDuplicates) {
    IniFile ini;
    // Lines starting with ; or #, lines without =, and keys before the first section are skipped;
    // a duplicate key keeps its first value, and [a] repeats [A] in another case, so it is
    // ignored.
    ini.Parse("orphan=1\n[A]\n;x=2\n#y=3\nnoequals\nx=first\nx=second\n[a]\nz=other\n");
    EXPECT_EQ(ini.Get("A", "x"), "first");
    EXPECT_EQ(ini.Get("A", "y"), std::nullopt);
    EXPECT_EQ(ini.Get("A", "z"), std::nullopt) << "only the first section of a name is read";
    EXPECT_EQ(ini.Get("", "orphan"), std::nullopt);
}

TEST(IniFileTest, EmptyValueIsAnEmptyString) {
    IniFile ini;
    ini.Parse("[A]\ns=\n");
    EXPECT_EQ(ini.GetString("A", "s", "fallback"), "");
    EXPECT_EQ(ini.GetString("A", "missing", "fallback"), "fallback");
    // An empty value is found as "" but is no integer, so the fallback 7 comes back.
    EXPECT_EQ(ini.GetInt("A", "s", 7), 7);
}

TEST(IniFileTest, NumberConversions) {
    EXPECT_EQ(IniFile::ToInt("42"), 42);
    EXPECT_EQ(IniFile::ToInt(" -7 "), -7);
    EXPECT_EQ(IniFile::ToInt("+5"), 5);
    // "$1F" is hex: 1*16 + 15 = 31.
    EXPECT_EQ(IniFile::ToInt("$1F"), 31);
    EXPECT_EQ(IniFile::ToInt("0x10"), 16);
    EXPECT_EQ(IniFile::ToInt("2147483647"), 2147483647);
    EXPECT_EQ(IniFile::ToInt("-2147483648"), -2147483647 - 1);
    // One past the largest int is refused instead of wrapping.
    EXPECT_EQ(IniFile::ToInt("2147483648"), std::nullopt);
    EXPECT_EQ(IniFile::ToInt("12a"), std::nullopt);
    EXPECT_EQ(IniFile::ToInt("true"), std::nullopt);
    EXPECT_EQ(IniFile::ToInt(""), std::nullopt);
    EXPECT_EQ(IniFile::ToInt("1.5"), std::nullopt);
    EXPECT_EQ(IniFile::ToDouble("1"), 1.0);
    EXPECT_EQ(IniFile::ToDouble("2.5"), 2.5);
    EXPECT_EQ(IniFile::ToDouble("0.91"), 0.91);
    EXPECT_EQ(IniFile::ToDouble("x"), std::nullopt);
    // Only a dot separates decimals.
    EXPECT_EQ(IniFile::ToDouble("1,5"), std::nullopt);
}

TEST(IniFileTest, BooleansAreIntegers) {
    IniFile ini;
    ini.Parse("[A]\nzero=0\none=1\ntwo=2\nneg=-1\nword=true\n");
    // GetBool reads an int: 0 is false and every other number, negative too, is true; "true" is no
    // int, so the fallback comes back either way.
    EXPECT_FALSE(ini.GetBool("A", "zero", true));
    EXPECT_TRUE(ini.GetBool("A", "one", false));
    EXPECT_TRUE(ini.GetBool("A", "two", false));
    EXPECT_TRUE(ini.GetBool("A", "neg", false));
    EXPECT_FALSE(ini.GetBool("A", "word", false));
    EXPECT_TRUE(ini.GetBool("A", "word", true));
    EXPECT_TRUE(ini.GetBool("A", "missing", true));
}

TEST(IniFileTest, SetKeepsEverythingElseInPlace) {
    IniFile ini;
    ini.Parse("; head comment\n[Main]\nb=2\n; inside\na = 1\n\n[Other]\nk=v\n");
    ini.Set("main", "A", "10");  // existing: changed in place, name keeps its spelling
    ini.Set("Main", "c", "3");   // new: after the last key of the section
    ini.Set("New", "n", "x");    // new section at the end
    ini.Set("other", "k", "v");  // unchanged value: the line stays as it is
    // Key a keeps its lower-case spelling and loses its spaces; the new c goes after a, ahead of
    // the blank line that ends the section.
    EXPECT_EQ(ini.Text(),
              "; head comment\n[Main]\nb=2\n; inside\na=10\nc=3\n\n[Other]\nk=v\n[New]\nn=x\n");
}

TEST(IniFileTest, SetIntoEmptySectionGoesRightAfterTheHeader) {
    IniFile ini;
    ini.Parse("[Empty]\n; only a comment\n[Next]\n");
    ini.SetBool("Empty", "flag", true);
    ini.SetInt("Empty", "n", -3);
    // With no key in the section, new keys go right after the header in the order they were set,
    // ahead of the comment; true is written as 1.
    EXPECT_EQ(ini.Text(), "[Empty]\nflag=1\nn=-3\n; only a comment\n[Next]\n");
}

TEST(IniFileTest, CrLfFilesStayCrLf) {
    IniFile ini;
    ini.Parse("[A]\r\nx=1\r\n");
    EXPECT_EQ(ini.Get("A", "x"), "1");
    ini.Set("A", "y", "2");
    // The file's CRLF line ending is reused for the new line.
    EXPECT_EQ(ini.Text(), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST(IniFileTest, LastLineWithoutLineBreak) {
    IniFile ini;
    ini.Parse("[A]\nx=1");
    EXPECT_EQ(ini.Get("A", "x"), "1");
    // The text always ends with a line break, even when the parsed input did not.
    EXPECT_EQ(ini.Text(), "[A]\nx=1\n");
}

TEST(IniFileTest, LineBreaksInValuesBecomeSpaces) {
    IniFile ini;
    ini.Set("A", "x", "one\ntwo");
    // A newline in a value becomes a space, so a value can never start a line of its own.
    EXPECT_EQ(ini.Get("A", "x"), "one two");
    EXPECT_EQ(ini.Text(), "[A]\nx=one two\n");
}

TEST(IniFileTest, SaveAndLoadRoundTripWithMode0600) {
    TempDir dir;
    const fs::path file = dir.path() / "a.ini";
    WriteWholeFile(file, "[A]\nx=1\n");
    ::chmod(file.c_str(), 0644);
    IniFile ini;
    ASSERT_TRUE(ini.Load(file));
    ini.Set("A", "y", "2");
    ini.Save(file);
    EXPECT_EQ(ReadWholeFile(file), "[A]\nx=1\ny=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file was 0644 before Save and is 0600 after it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    // One entry, the ini file itself, shows Save left no other file.
    EXPECT_EQ(entries, 1);
}

TEST(IniFileTest, LoadOfAMissingFileIsFalseAndEmpty) {
    TempDir dir;
    IniFile ini;
    ini.Parse("[A]\nx=1\n");
    EXPECT_FALSE(ini.Load(dir.path() / "missing.ini"));
    // A failed Load also clears what was parsed before.
    EXPECT_EQ(ini.Text(), "");
}

TEST(IniFileTest, SaveIntoAMissingFolderThrows) {
    TempDir dir;
    IniFile ini;
    ini.Set("A", "x", "1");
    // Save creates no missing folders; it throws instead.
    EXPECT_THROW(ini.Save(dir.path() / "no" / "such" / "a.ini"), std::runtime_error);
}

}  // namespace
}  // namespace zentrana
