#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrana {

// The columns of one kind of reply element, printed as a table.
struct TableColumns {
    std::string element;
    std::vector<std::string> columns;
};

// A word of zentranactl that stands for a request and says how to print its reply:
//   pages [N]     DEVICEMANAGER LISTPAGES [N]
//   page ID       DEVICEMANAGER GETPAGE ID
//   check GROUP   DEVICEMANAGER CHECKCISCOZONE GROUP
struct Shortcut {
    std::string object;
    std::string command;
    std::vector<std::string> values;
    std::vector<TableColumns> tables;
};

// The shortcut that words name; nothing when they name none. error tells what is missing when
// the word is known but its arguments are not right.
std::optional<Shortcut> ShortcutOf(const std::vector<std::string>& words, std::string& error);

// The elements of the reply that the layout names, one row each, in columns as wide as their
// widest value, under a header of the column names. Empty when there is no such element.
std::string ElementsAsTable(std::string_view reply, const TableColumns& layout);

// The MESSAGE of the reply's error STATUS, or empty.
std::string ErrorMessageOf(std::string_view reply);

}  // namespace zentrana
