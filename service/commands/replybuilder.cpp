#include "service/commands/replybuilder.h"

#include "service/protocol/envelope.h"

namespace zentrana {

ReplyBuilder::ReplyBuilder() : response_(document_.append_child("RESPONSE")) {}

void ReplyBuilder::AddCount(const char* name, std::size_t count) {
    response_.append_child(name).text().set(static_cast<unsigned long long>(count));
}

void ReplyBuilder::AddElement(const char* name, const ReplyAttributes& attributes) {
    pugi::xml_node element = response_.append_child(name);
    for (const auto& [attribute, value] : attributes) {
        element.append_attribute(attribute).set_value(value.c_str());
    }
}

std::string ReplyBuilder::Body() const {
    return ResponseContent(document_);
}

std::string ListReply(const std::vector<ReplyAttributes>& rows, const char* element) {
    return ListReply(rows, element,
                     [](const ReplyAttributes& row) -> const ReplyAttributes& { return row; });
}

}  // namespace zentrana
