/*
 * Checks WithoutPasswords, which turns a request into the text that may be logged. Values of NAME
 * attributes stay readable, every other attribute value becomes eight asterisks whatever its quote
 * or length, and names, spacing and text outside tags are kept. Quotes inside comments, CDATA
 * sections and processing instructions must not be taken as the start of a value. Requests longer
 * than kLoggedRequestLimit are cut, end with a note of how many characters were left out, and are
 * never cut inside a UTF-8 sequence.
 */
#include "service/protocol/logmasking.h"

#include <gtest/gtest.h>

#include <string>

namespace zentrana {
namespace {

// Envelope whose NAME values must come through unmasked, so it is put in front of both the request
// and the expected logged text.
const std::string kEditCallManager =
    "<QXAPPCLIENT><QXOBJECTCOUNT NAME=\"DEVICEMANAGER\"></QXOBJECTCOUNT>"
    "<QXCOMMAND NAME=\"EDITCISCOCM\"></QXCOMMAND>";

// One row: a label shown on failure, the request, and the exact text expected in the log.
struct MaskingCase {
    const char* what;
    std::string request;
    std::string logged;
};

TEST(LogMasking, ShowsNamesAndMasksEveryOtherValue) {
    const MaskingCase cases[] = {
        {"positional password",
         kEditCallManager +
             "<PARAMETERS P1=\"notanumber\" P2=\"127.0.0.9\" P3=\"8443\" P4=\"cmuser\" "
             "P5=\"LeakMe\"/></QXAPPCLIENT>",
         kEditCallManager +
             "<PARAMETERS P1=\"********\" P2=\"********\" P3=\"********\" P4=\"********\" "
             "P5=\"********\"/></QXAPPCLIENT>"},
        {"named password in either quote",
         "<PARAMETERS CISCOAXLPASSWORD=\"s3cret\" password='two' SIPPASSWORD = \"3\"/>",
         "<PARAMETERS CISCOAXLPASSWORD=\"********\" password='********' "
         "SIPPASSWORD = \"********\"/>"},
        {"a quote of the other kind inside a value", "<P A=\"it's\" B='say \"x\"'/>",
         "<P A=\"********\" B='********'/>"},
        {"unterminated value runs to the end", "<P A=\"LeakMe", "<P A=\"********"},
        {"text that is no XML is kept", "not xml at all", "not xml at all"},
        {"a quote in a comment opens no value", "<!-- ' --><PARAMETERS P1=\"a'b\" P2=\"LeakMe\"/>",
         "<!-- ' --><PARAMETERS P1=\"********\" P2=\"********\"/>"},
        {"a quote in a CDATA section opens no value",
         "<QXAPPCLIENT><![CDATA[\"]]><PARAMETERS P1=\"LeakMe\"/>",
         "<QXAPPCLIENT><![CDATA[\"]]><PARAMETERS P1=\"********\"/>"},
        {"a quote in a processing instruction opens no value", "<?x \"?><P A=\"LeakMe\"/>",
         "<?x \"?><P A=\"********\"/>"},
        {"a tag cut short", "<QXCOMMAND NAME=\"PINGSERVER", "<QXCOMMAND NAME=\"PINGSERVER"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutPasswords(c.request), c.logged) << c.what;
    }
}

// A masking that recursed or backtracked per character crashed or took seconds on these.
TEST(LogMasking, LargeRequestsAreCutAndNeverLeakWhateverTheirShape) {
    // 1 << 20 is 1,048,576 characters, more than the logged limit, so every case is cut and ends
    // with the note.
    const std::size_t megabyte = 1 << 20;
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"a 1 MB word", "<" + std::string(megabyte, 'a')},
        {"a 1 MB quoted value", "<P PASSWORD=\"" + std::string(megabyte, 's') + "\"/>"},
        {"a 1 MB run of attributes", "<P" +
                                         [] {
                                             // Repeats a 12-character attribute until the run
                                             // reaches at least 1 << 20 characters, so every value
                                             // in it is LeakMe.
                                             std::string attributes;
                                             while (attributes.size() < (1 << 20)) {
                                                 attributes += " A=\"LeakMe\"";
                                             }
                                             return attributes;
                                         }() +
                                         "/>"},
        {"1 MB of opening brackets", std::string(megabyte, '<')},
    };
    for (const auto& c : cases) {
        const std::string logged = WithoutPasswords(c.request);
        // A masked value may be longer than the value itself, but never without bound.
        EXPECT_LE(logged.size(), 3 * kLoggedRequestLimit) << c.what;
        EXPECT_EQ(logged.find("LeakMe"), std::string::npos) << c.what;
        // Any three characters of the 1 MB password left after masking would show up as sss.
        EXPECT_EQ(logged.find("sss"), std::string::npos) << c.what;
        // The count is taken from the request, not the masked text: for the 1 MB word it is 1 +
        // 1,048,576 minus kLoggedRequestLimit.
        const std::string note = " [" + std::to_string(c.request.size() - kLoggedRequestLimit) +
                                 " more characters left out]";
        EXPECT_EQ(logged.substr(logged.size() - note.size()), note) << c.what;
    }
}

TEST(LogMasking, NeverCutsInsideACharacter) {
    // The two bytes of é straddle the limit: limit - 1 letters come first, then C3 A9. The cut
    // falls before é, so the log keeps limit - 1 letters followed at once by the note, and 6
    // characters (é's two bytes and tail) are left out.
    const std::string text = std::string(kLoggedRequestLimit - 1, 'a') + "\xC3\xA9" + "tail";
    const std::string logged = WithoutPasswords(text);
    EXPECT_EQ(logged.substr(0, kLoggedRequestLimit - 1), std::string(kLoggedRequestLimit - 1, 'a'));
    EXPECT_EQ(logged.substr(kLoggedRequestLimit - 1, 2), " [");
    EXPECT_NE(logged.find("[6 more characters left out]"), std::string::npos);
}

}  // namespace
}  // namespace zentrana
