#pragma once

#include <cstddef>
#include <initializer_list>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace zentrana {

// One attribute of a reply element. The value is copied into the reply at once, so it may be a
// temporary of the call that adds the element.
using ElementAttribute = std::pair<const char*, std::string_view>;

// The body of a reply: elements under RESPONSE, in the order they are added.
class ReplyBuilder {
  public:
    ReplyBuilder();

    // An element whose text is a number (COUNT, ACTIVECOUNT, …).
    void AddCount(const char* name, std::size_t count);
    // An element with attributes (CLIENT, ZONE, …), in the order the console reads them.
    void AddElement(const char* name, std::initializer_list<ElementAttribute> attributes);
    std::string Body() const;

  private:
    pugi::xml_document document_;
    pugi::xml_node response_;
};

// The body of a list reply: COUNT with the number of rows, then one element per row. Rows are
// written as they arrive, so a long list is never held twice.
class ListReply {
  public:
    explicit ListReply(const char* rowElement = "CLIENT");

    void Add(std::initializer_list<ElementAttribute> attributes);
    std::string Body();

  private:
    pugi::xml_document document_;
    pugi::xml_node response_;
    pugi::xml_node count_;
    const char* rowElement_;
    unsigned long long rows_ = 0;
};

// The body of a reply about one record: its CLIENT element.
std::string RecordReply(std::initializer_list<ElementAttribute> attributes);
// The body of a reply about a record that does not exist: nothing at all.
std::string NoRecordReply();

}  // namespace zentrana
