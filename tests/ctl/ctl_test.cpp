/*
 * Unit tests of zentranactl's parts: option parsing into port, timeout, positional words and named
 * values; request XML that QxRequest parses back to the same object, command and values; replies
 * turned into JSON or aligned tables; shortcuts mapped onto DEVICEMANAGER commands; and error
 * replies recognised by their STATUS element.
 */
#include <gtest/gtest.h>

#include "ctl/consoleclient.h"
#include "ctl/ctloptions.h"
#include "ctl/replyjson.h"
#include "ctl/shortcuts.h"
#include "service/protocol/qxrequest.h"

namespace zentrana {
namespace {

TEST(CtlOptions, ReadsObjectCommandValuesAndOptions) {
    // An argument after the object and command that looks like an option, --raw-looking here,
    // still lands among the words as a value.
    const CtlOptions options = ParseCtlOptions(
        {"--port", "18351", "--timeout", "500", "MAIN", "SETOPTIONS", "True", "--raw-looking"});
    EXPECT_TRUE(options.error.empty()) << options.error;
    EXPECT_EQ(options.port, 18351);
    EXPECT_EQ(options.timeout.count(), 500);
    EXPECT_EQ(options.words,
              (std::vector<std::string>{"MAIN", "SETOPTIONS", "True", "--raw-looking"}));
}

TEST(CtlOptions, RefusesIncompleteOrContradictoryRequests) {
    // Refused in turn: no words, an object without a command, --raw together with a request, ports
    // 0 and 99999, a timeout that is not a number, and an unknown option.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"MAIN"},
                                               {"--raw", "MAIN", "PINGSERVER"},
                                               {"--port", "0", "MAIN", "PINGSERVER"},
                                               {"--port", "99999", "MAIN", "PINGSERVER"},
                                               {"--timeout", "soon", "MAIN", "PINGSERVER"},
                                               {"--bogus", "MAIN", "PINGSERVER"}}) {
        EXPECT_FALSE(ParseCtlOptions(arguments).error.empty());
    }
    // --watch and --raw each form a complete request on their own, with no object or command.
    EXPECT_TRUE(ParseCtlOptions({"--watch"}).error.empty());
    EXPECT_TRUE(ParseCtlOptions({"--raw"}).error.empty());
}

TEST(ConsoleRequest, CarriesValuesAsParametersInOrder) {
    // The second value holds a quote, an ampersand and an angle bracket; parsing the request back
    // must give the same text.
    const std::string request = BuildRequest("DEVICEMANAGER", "ADDCISCOCM", {"10.0.0.1", "a\"&<b"});
    const QxRequest parsed(request);
    EXPECT_EQ(parsed.ObjectName(), "DEVICEMANAGER");
    EXPECT_EQ(parsed.CommandName(), "ADDCISCOCM");
    EXPECT_EQ(parsed.Parameter(0), "10.0.0.1");
    EXPECT_EQ(parsed.Parameter(1), "a\"&<b");
    // Without values the request has empty object and command elements and no parameter elements.
    EXPECT_EQ(BuildRequest("MAIN", "PINGSERVER", {}),
              "<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND "
              "NAME=\"PINGSERVER\"></QXCOMMAND></QXAPPCLIENT>");
}

TEST(CtlOptions, NamedValuesFollowThePositionalOnesUnderTheirOwnNames) {
    // Only the text before the first '=' is the name; the rest, with its own '=' and quotes, is
    // kept as the value.
    const CtlOptions options = ParseCtlOptions(
        {"--param", "PASSWORD=a=b \"c\"", "--json", "DEVICEMANAGER", "ADDCISCOCM", "10.0.0.1"});
    ASSERT_TRUE(options.error.empty()) << options.error;
    EXPECT_TRUE(options.json);
    ASSERT_EQ(options.named.size(), 1u);
    // BuildRequest takes the positional values first and then the named pairs.
    const QxRequest parsed(BuildRequest(options.words[0], options.words[1], {options.words[2]},
                                        {{options.named[0].name, options.named[0].value}}));
    EXPECT_EQ(parsed.Parameter(0), "10.0.0.1");
    // Handlers read by position: the named value is the next one.
    EXPECT_EQ(parsed.Parameter(1), "a=b \"c\"");
    // Refused names: empty, containing a space, starting with a digit, with no '=' at all, or
    // containing '<'.
    for (const std::string bad : {"=x", "PASS WORD=x", "1A=x", "NOEQUALS", "A<B=x"}) {
        EXPECT_FALSE(ParseCtlOptions({"--param", bad, "MAIN", "PINGSERVER"}).error.empty()) << bad;
    }
    // --raw refuses --param as well, even with no object or command given.
    EXPECT_FALSE(ParseCtlOptions({"--raw", "--param", "A=1"}).error.empty());
}

TEST(ReplyJson, KeepsEveryElementAttributeAndTextInOrder) {
    const auto json = MessageAsJson(
        "<QXAPPSERVER><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND "
        "NAME=\"LISTLOCALSIPEXTENSIONS\"></QXCOMMAND><COUNT>1</COUNT><SIPEXT EXTENSION=\"2000\" "
        "STATUS=\"Registered &amp; \u00e9\"></SIPEXT></QXAPPSERVER>");
    ASSERT_TRUE(json);
    // QXOBJECT and QXCOMMAND become the object and command fields rather than entries of elements;
    // &amp; is decoded and the é kept as UTF-8; COUNT has no attributes key and SIPEXT no text
    // key, because each lacks that part.
    EXPECT_EQ(*json, R"({
  "root": "QXAPPSERVER",
  "object": "DEVICEMANAGER",
  "command": "LISTLOCALSIPEXTENSIONS",
  "elements": [
    {
      "element": "COUNT",
      "text": "1"
    },
    {
      "element": "SIPEXT",
      "attributes": {
        "EXTENSION": "2000",
        "STATUS": "Registered & é"
      }
    }
  ]
})");
    // Text that is not XML gives an empty result rather than partial JSON.
    EXPECT_FALSE(MessageAsJson("not xml <"));
}

TEST(CtlShortcuts, NameTheirRequestsAndRefuseWrongArguments) {
    const struct {
        std::vector<std::string> words;
        std::string command;
        std::vector<std::string> values;
    } known[] = {
        {{"pages"}, "LISTPAGES", {}},
        {{"pages", "10"}, "LISTPAGES", {"10"}},
        {{"page", "7"}, "GETPAGE", {"7"}},
        {{"check", "Lobby"}, "CHECKCISCOZONE", {"Lobby"}},
    };
    for (const auto& c : known) {
        std::string error;
        const auto shortcut = ShortcutOf(c.words, error);
        ASSERT_TRUE(shortcut) << c.words[0];
        EXPECT_EQ(shortcut->object, "DEVICEMANAGER");
        EXPECT_EQ(shortcut->command, c.command);
        EXPECT_EQ(shortcut->values, c.values);
        // Every shortcut is accepted by ParseCtlOptions as a whole command line too.
        EXPECT_TRUE(ParseCtlOptions(c.words).error.empty()) << c.words[0];
    }
    // Wrong counts: pages takes at most one value, page and check exactly one.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"pages", "1", "2"}, {"page"}, {"check"}, {"check", "A", "B"}}) {
        EXPECT_FALSE(ParseCtlOptions(words).error.empty()) << words[0];
    }
    std::string error;
    // Words that are no shortcut give no result and leave error empty.
    EXPECT_FALSE(ShortcutOf({"MAIN", "PINGSERVER"}, error));
    EXPECT_TRUE(error.empty());
}

TEST(CtlShortcuts, PrintElementsAsAlignedColumns) {
    const std::string reply =
        "<QXAPPSERVER><QXOBJECT NAME=\"DEVICEMANAGER\"/><QXCOMMAND NAME=\"CHECKCISCOZONE\"/>"
        "<RESPONSE><CHECK LEVEL=\"ok\" SUBJECT=\"group\" TEXT=\"Fine.\"/>"
        "<CHECK LEVEL=\"warning\" SUBJECT=\"Front desk\" TEXT=\"No web page.\"/></RESPONSE>"
        "</QXAPPSERVER>";
    // Each column is as wide as its longest value, header included, plus two spaces, and the last
    // column is not padded: SUBJECT's longest value is "Front desk" (10), so its column is 12
    // wide.
    EXPECT_EQ(ElementsAsTable(reply, {"CHECK", {"LEVEL", "SUBJECT", "TEXT"}}),
              "LEVEL    SUBJECT     TEXT\n"
              "ok       group       Fine.\n"
              "warning  Front desk  No web page.\n");
    // No matching element gives an empty string, without even the header line.
    EXPECT_EQ(ElementsAsTable(reply, {"PAGE", {"ID"}}), "");
    // The message comes first and the code follows in parentheses; a reply without an error STATUS
    // gives "".
    EXPECT_EQ(ErrorMessageOf("<QXAPPSERVER><STATUS OSTATUS=\"E\" CODE=\"-3001\" "
                             "MESSAGE=\"WARNING: Cisco group not found\"/></QXAPPSERVER>"),
              "WARNING: Cisco group not found (-3001)");
    EXPECT_EQ(ErrorMessageOf(reply), "");
}

TEST(ConsoleReply, ErrorStatusIsRecognisedByItsFirstAttribute) {
    // OSTATUS "0" on STATUS is no error, "E" is; an OSTATUS on an element other than STATUS does
    // not count.
    EXPECT_FALSE(
        IsErrorReply("<QXAPPSERVER><QXOBJECT NAME=\"M\"/><QXCOMMAND NAME=\"C\"/>"
                     "<STATUS OSTATUS=\"0\"></STATUS></QXAPPSERVER>"));
    EXPECT_TRUE(
        IsErrorReply("<QXAPPSERVER><QXOBJECT NAME=\"M\"/><QXCOMMAND NAME=\"C\"/>"
                     "<STATUS OSTATUS=\"E\" CODE=\"-1\" MESSAGE=\"x\"></STATUS>"
                     "</QXAPPSERVER>"));
    EXPECT_FALSE(IsErrorReply("<QXAPPSERVER><REPLY OSTATUS=\"O\"/></QXAPPSERVER>"));
}

}  // namespace
}  // namespace zentrana
