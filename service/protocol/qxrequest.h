#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>

namespace zentrana {

// A request that cannot be read: not well-formed, or a child element that the command needs is
// missing. The server answers such a request with no reply and a log line.
class RequestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A parsed console message. Children and attributes are read by position, never by name:
// child 0 names the object, child 1 the command, child 2 carries the parameters.
class QxRequest {
  public:
    // Parses UTF-8 text; throws RequestError when it is not well-formed XML.
    explicit QxRequest(std::string text);
    QxRequest(const QxRequest&) = delete;
    QxRequest& operator=(const QxRequest&) = delete;

    const std::string& Text() const { return text_; }
    std::string RootName() const;
    bool IsClientRequest() const { return RootName() == "QXAPPCLIENT"; }

    std::size_t ChildCount() const;
    // Throws RequestError when there is no such child.
    pugi::xml_node Child(std::size_t n) const;
    // Attribute k of child n; a missing attribute reads as an empty text, a missing child throws.
    std::string Attribute(std::size_t child, std::size_t k) const;

    std::string ObjectName() const { return Attribute(0, 0); }
    std::string CommandName() const { return Attribute(1, 0); }
    std::string Parameter(std::size_t k) const { return Attribute(2, k); }

  private:
    std::string text_;
    pugi::xml_document document_;
};

}  // namespace zentrana
