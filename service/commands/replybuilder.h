#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace zentrana {

// The attributes of one element of a reply, in the order the console reads them.
using ReplyAttributes = std::vector<std::pair<const char*, std::string>>;

// The body of a reply: elements under RESPONSE, in the order they are added.
class ReplyBuilder {
  public:
    ReplyBuilder();

    // An element whose text is a number (COUNT, ACTIVECOUNT, …).
    void AddCount(const char* name, std::size_t count);
    // An element with attributes (CLIENT, ZONE, …).
    void AddElement(const char* name, const ReplyAttributes& attributes);
    std::string Body() const;

  private:
    pugi::xml_document document_;
    pugi::xml_node response_;
};

// COUNT with the number of records, then one element per record.
template <typename Records, typename ToAttributes>
std::string ListReply(const Records& records, const char* element, ToAttributes toAttributes) {
    ReplyBuilder reply;
    reply.AddCount("COUNT", std::size(records));
    for (const auto& record : records) {
        reply.AddElement(element, toAttributes(record));
    }
    return reply.Body();
}

// The same for rows whose attributes are made already.
std::string ListReply(const std::vector<ReplyAttributes>& rows, const char* element);

// The CLIENT element of one record; an empty body when there is no such record.
template <typename Record, typename ToAttributes>
std::string GetReply(const std::optional<Record>& record, ToAttributes toAttributes) {
    ReplyBuilder reply;
    if (record) {
        reply.AddElement("CLIENT", toAttributes(*record));
    }
    return reply.Body();
}

}  // namespace zentrana
