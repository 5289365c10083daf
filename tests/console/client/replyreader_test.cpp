// Building commands and reading replies by position.
#include "console/client/replyreader.h"

#include <gtest/gtest.h>

#include "console/client/commandexchange.h"
#include "console/client/commandxml.h"

namespace zentrana::console {
namespace {

// The built text must begin with QXAPPCLIENT, with no XML declaration. Attributes are read back by
// position, and the quotes, & and < in the zone name must round-trip through escaping.
TEST(CommandXml, BuiltCommandIsTheEnvelopeWithItsParametersAndNoDeclaration) {
    pugi::xml_document doc = NewCommandXml("ZONEMANAGER", "ADDZONE");
    pugi::xml_node parameters = doc.document_element().append_child("PARAMETERS");
    parameters.append_attribute("ZONENAME").set_value("Hall \"A\" & <B>");
    parameters.append_attribute("VOLUME").set_value("5");

    const std::string text = CommandText(doc);
    EXPECT_EQ(text.rfind("<QXAPPCLIENT>", 0), 0u) << text;
    pugi::xml_document back;
    ASSERT_TRUE(back.load_string(text.c_str()));
    const pugi::xml_node root = back.document_element();
    EXPECT_STREQ(root.first_child().name(), "QXOBJECTCOUNT");
    EXPECT_EQ(Reply::Attribute(root.first_child(), 0), "ZONEMANAGER");
    EXPECT_EQ(Reply::Attribute(root.first_child().next_sibling(), 0), "ADDZONE");
    EXPECT_EQ(Reply::Attribute(root.last_child(), 0), "Hall \"A\" & <B>");
    EXPECT_EQ(Reply::Attribute(root.last_child(), 1), "5");
}

// Everything before QXAPPCLIENT is dropped, and text with no such root comes back unchanged.
TEST(CommandXml, StripToEnvelopeDropsWhatComesBeforeTheRequest) {
    EXPECT_EQ(StripToEnvelope("<?xml version=\"1.0\"?>\n<QXAPPCLIENT><X/></QXAPPCLIENT>"),
              "<QXAPPCLIENT><X/></QXAPPCLIENT>");
    EXPECT_EQ(StripToEnvelope("<OTHER/>"), "<OTHER/>");
}

// A reply matches only with a QXAPPSERVER root and the exact, case-sensitive object and command
// names. A QXMESSAGE root, the no-response reply, cut-off XML and empty text never match.
TEST(ReplyReader, ReplyBelongsToItsCommandOnlyByRootAndBothNames) {
    const std::string reply =
        "<QXAPPSERVER><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND "
        "NAME=\"GETCISCOPHONE\"></QXCOMMAND><STATUS OSTATUS=\"0\"></STATUS></QXAPPSERVER>";
    const struct {
        std::string text;
        const char* object;
        const char* command;
        bool expected;
    } cases[] = {
        {reply, "DEVICEMANAGER", "GETCISCOPHONE", true},
        {reply, "DEVICEMANAGER", "getciscophone", false},
        {reply, "ZONEMANAGER", "GETCISCOPHONE", false},
        {"<QXMESSAGE><QXOBJECT NAME=\"DEVICEMANAGER\"/><QXCOMMAND NAME=\"GETCISCOPHONE\"/>"
         "</QXMESSAGE>",
         "DEVICEMANAGER", "GETCISCOPHONE", false},
        {std::string(kNoResponseReply), "DEVICEMANAGER", "GETCISCOPHONE", false},
        {"<QXAPPSERVER><QXOBJECT NAME=\"DEVICEMANAGER\">", "DEVICEMANAGER", "GETCISCOPHONE", false},
        {"", "", "", false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(Reply::Read(each.text, each.object, each.command).IsReplyTo(), each.expected)
            << each.text << " as " << each.object << " " << each.command;
    }
}

// Code and message are read by position from the payload, so an attribute named ERROR is read as
// the message just as MESSAGE is.
TEST(ReplyReader, ErrorIsReadFromThePayloadsAttributesByPosition) {
    const Reply reply = Reply::Read(
        "<QXAPPSERVER><QXOBJECT NAME=\"ZONEMANAGER\"></QXOBJECT><QXCOMMAND "
        "NAME=\"ADDZONE\"></QXCOMMAND><STATUS OSTATUS=\"E\" CODE=\"-1161\" ERROR=\"SIP Code "
        "already used for another zone\"></STATUS></QXAPPSERVER>",
        "ZONEMANAGER", "ADDZONE");
    ASSERT_TRUE(reply.IsReplyTo());
    EXPECT_TRUE(reply.IsError());
    EXPECT_EQ(reply.Code(), "-1161");
    EXPECT_EQ(reply.Message(), "SIP Code already used for another zone");

    const Reply success = Reply::Read(
        "<QXAPPSERVER><QXOBJECT NAME=\"MAIN\"/><QXCOMMAND NAME=\"PINGSERVER\"/><STATUS "
        "OSTATUS=\"0\"/></QXAPPSERVER>",
        "MAIN", "PINGSERVER");
    EXPECT_FALSE(success.IsError());
    // A success STATUS has no CODE attribute, so Code() is empty.
    EXPECT_EQ(success.Code(), "") << "a missing attribute reads as empty";
}

// The COUNT element's text gives ItemCount, and the elements after it are the items. An attribute
// position past the last one reads as empty.
TEST(ReplyReader, ListReplyHasItsCountAndItsItemsAfterIt) {
    const Reply reply = Reply::Read(
        "<QXAPPSERVER><QXOBJECT NAME=\"DEVICEMANAGER\"/><QXCOMMAND NAME=\"LISTCISCOPHONES\"/>"
        "<COUNT>2</COUNT><PHONE NAME=\"a\"/><PHONE NAME=\"b\"/></QXAPPSERVER>",
        "DEVICEMANAGER", "LISTCISCOPHONES");
    EXPECT_EQ(reply.ItemCount(), 2);
    const auto items = reply.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Reply::Attribute(items[1], 0), "b");
    EXPECT_EQ(Reply::Attribute(items[1], 1), "");

    const Reply notANumber = Reply::Read(
        "<QXAPPSERVER><QXOBJECT NAME=\"D\"/><QXCOMMAND NAME=\"L\"/><COUNT>two</COUNT>"
        "</QXAPPSERVER>",
        "D", "L");
    // Count text that is not a number gives no count.
    EXPECT_EQ(notANumber.ItemCount(), std::nullopt);
}

// A whole number may have a leading +, but no leading space, trailing letter or value too large
// for int. A Boolean is True or False in any case, or a number where 0 is false and any other
// value true. Text that is neither gives no value.
TEST(ReplyReader, NumbersAndBooleansAsTheServiceWritesThem) {
    const struct {
        const char* text;
        std::optional<int> number;
        std::optional<bool> boolean;
    } cases[] = {
        {"0", 0, false},      {"-1", -1, true},        {"5060", 5060, true}, {"True", {}, true},
        {"FALSE", {}, false}, {"tRuE", {}, true},      {"", {}, {}},         {"12a", {}, {}},
        {"yes", {}, {}},      {"99999999999", {}, {}}, {"+7", 7, true},      {" 7", {}, {}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ParseWholeNumber(each.text), each.number) << '"' << each.text << '"';
        EXPECT_EQ(ParseBoolean(each.text), each.boolean) << '"' << each.text << '"';
    }
}

}  // namespace
}  // namespace zentrana::console
