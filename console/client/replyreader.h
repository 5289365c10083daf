#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zentrana::console {

// A parsed reply, read by position as the service writes it: child 0 names the object, child 1
// the command, child 2 is the payload (a STATUS element, a record, or a list's item count) and
// the children after it are a list's items.
class Reply {
  public:
    static Reply Read(std::string_view text, std::string_view object, std::string_view command);

    // Root QXAPPSERVER, child 0's NAME equals object and child 1's NAME equals command.
    bool IsReplyTo() const { return replyTo_; }
    // The payload's attribute 0 is "E".
    bool IsError() const;
    // Attributes 0, 1 and 2 of the payload (OSTATUS, CODE and MESSAGE or ERROR).
    std::string Status() const;
    std::string Code() const;
    std::string Message() const;
    pugi::xml_node Payload() const;
    // The payload's text as a whole number; nothing when it is not one.
    std::optional<int> ItemCount() const;
    std::vector<pugi::xml_node> Items() const;

    // Attribute position of node; "" when there is none.
    static std::string Attribute(pugi::xml_node node, std::size_t position);

  private:
    pugi::xml_node Child(std::size_t position) const;

    std::shared_ptr<pugi::xml_document> document_;
    bool replyTo_ = false;
};

// A whole number in decimal, with an optional sign and nothing else; nothing otherwise.
std::optional<int> ParseWholeNumber(std::string_view text);
// "True" or "False" in any letter case, or a whole number (0 false, any other true); nothing
// otherwise.
std::optional<bool> ParseBoolean(std::string_view text);

}  // namespace zentrana::console
