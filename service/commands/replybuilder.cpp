/*
 * Builds reply bodies as a pugixml document with a single RESPONSE root. Elements are appended
 * under that root in call order and serialised by ResponseContent. ListReply creates its COUNT
 * element in the constructor but fills in the number only in Body, so COUNT comes before the rows
 * even though the total is known only at the end.
 */
#include "service/commands/replybuilder.h"

#include "service/protocol/envelope.h"

namespace zentrana {

namespace {

void AppendElement(pugi::xml_node parent, const char* name,
                   std::initializer_list<ElementAttribute> attributes) {
    pugi::xml_node element = parent.append_child(name);
    for (const auto& [attribute, value] : attributes) {
        element.append_attribute(attribute).set_value(value.data(), value.size());
    }
}

}  // namespace

// response_ is initialised from document_, so it depends on document_ being declared, and
// therefore constructed, before response_.
ReplyBuilder::ReplyBuilder() : response_(document_.append_child("RESPONSE")) {}

void ReplyBuilder::AddCount(const char* name, std::size_t count) {
    response_.append_child(name).text().set(static_cast<unsigned long long>(count));
}

void ReplyBuilder::AddElement(const char* name,
                              std::initializer_list<ElementAttribute> attributes) {
    AppendElement(response_, name, attributes);
}

std::string ReplyBuilder::Body() const {
    return ResponseContent(document_);
}

ListReply::ListReply(const char* rowElement)
    : response_(document_.append_child("RESPONSE")),
      count_(response_.append_child("COUNT")),
      rowElement_(rowElement) {}

void ListReply::Add(std::initializer_list<ElementAttribute> attributes) {
    AppendElement(response_, rowElement_, attributes);
    ++rows_;
}

std::string ListReply::Body() {
    // The count is rewritten on every Body call, so rows added after one Body call are counted by
    // the next.
    count_.text().set(rows_);
    return ResponseContent(document_);
}

std::string RecordReply(std::initializer_list<ElementAttribute> attributes) {
    ReplyBuilder reply;
    reply.AddElement("CLIENT", attributes);
    return reply.Body();
}

std::string NoRecordReply() {
    return ReplyBuilder().Body();
}

}  // namespace zentrana
