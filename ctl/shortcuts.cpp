/*
 * Maps the words pages, page and check to fixed DEVICEMANAGER requests and prints their replies as
 * aligned text tables. ShortcutOf picks the request and its table layouts. ElementsAsTable then
 * collects one row per matching element anywhere in the reply, and FormatRows pads the columns.
 * ErrorMessageOf reads the STATUS element of an error reply.
 */
#include "ctl/shortcuts.h"

#include <algorithm>
#include <pugixml.hpp>

namespace zentrana {

namespace {

const TableColumns kPageColumns{"PAGE",
                                {"ID", "KIND", "STATE", "ZONENAME", "STARTTIME", "ENDTIME",
                                 "PHONES", "DELIVERED", "FAILED", "RTPPACKETS"}};
const TableColumns kPhoneColumns{"PHONE", {"NAME", "ADDRESS", "STARTOUTCOME", "STOPOUTCOME"}};
const TableColumns kCheckColumns{"CHECK", {"LEVEL", "SUBJECT", "TEXT"}};

bool Load(pugi::xml_document& document, std::string_view reply) {
    return static_cast<bool>(document.load_buffer(reply.data(), reply.size()));
}

using Row = std::vector<std::string>;

// rows must not be empty, since front() sizes the widths; ElementsAsTable always passes the header
// row first.
std::string FormatRows(const std::vector<Row>& rows) {
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                // Each column except the last is padded to its widest cell plus two spaces.
                // Example: with width 2, "ID" becomes "ID  " and "7" becomes "7   ".
                line += std::string(widths[i] - row[i].size() + 2, ' ');
            }
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

std::optional<Shortcut> ShortcutOf(const std::vector<std::string>& words, std::string& error) {
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string& word = words[0];
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    // The remaining words become the request's values unchanged, so "pages 20" sends P1="20" and
    // "pages" alone sends no values.
    if (word == "pages" && rest.size() <= 1) {
        return Shortcut{"DEVICEMANAGER", "LISTPAGES", rest, {kPageColumns}};
    }
    if (word == "page" && rest.size() == 1) {
        return Shortcut{"DEVICEMANAGER", "GETPAGE", rest, {kPageColumns, kPhoneColumns}};
    }
    if (word == "check" && rest.size() == 1) {
        return Shortcut{"DEVICEMANAGER", "CHECKCISCOZONE", rest, {kCheckColumns}};
    }
    // Reaching this point with a shortcut word means it has the wrong number of arguments. Any
    // other first word leaves error untouched.
    if (word == "pages" || word == "page" || word == "check") {
        error = word == "pages" ? "pages takes at most one count"
                                : word + " takes exactly one " + (word == "page" ? "id" : "group");
    }
    return std::nullopt;
}

std::string ElementsAsTable(std::string_view reply, const TableColumns& layout) {
    pugi::xml_document document;
    if (!Load(document, reply)) {
        return {};
    }
    std::vector<Row> rows{layout.columns};
    // "//" plus the element name matches elements at any depth, in document order. A missing
    // attribute gives an empty cell.
    for (const pugi::xpath_node& found : document.select_nodes(("//" + layout.element).c_str())) {
        Row row;
        for (const auto& column : layout.columns) {
            row.push_back(found.node().attribute(column.c_str()).value());
        }
        rows.push_back(std::move(row));
    }
    // Only the header row means nothing matched, so an empty string is returned and the caller can
    // skip the table or print "(nothing)".
    return rows.size() == 1 ? std::string() : FormatRows(rows);
}

std::string ErrorMessageOf(std::string_view reply) {
    pugi::xml_document document;
    if (!Load(document, reply)) {
        return {};
    }
    // The first STATUS in document order is used. As in IsErrorReply, its first attribute decides.
    // With no STATUS, the null node's empty attribute fails the check. An error gives "MESSAGE
    // (CODE)".
    const pugi::xml_node status = document.select_node("//STATUS").node();
    if (std::string_view(status.first_attribute().value()) != "E") {
        return {};
    }
    return std::string(status.attribute("MESSAGE").value()) + " (" +
           status.attribute("CODE").value() + ")";
}

}  // namespace zentrana
