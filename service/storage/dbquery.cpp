/*
 * Keeps a statement's SQL and named parameters and, after the executor passes them in through
 * SetResult, its whole result set with a row cursor. Parameter and column names match
 * case-insensitively, and the As accessors convert the current row's value on each call. SetSql
 * and Close discard the result but keep the parameters, so a query can run again with changed
 * values.
 */
#include "service/storage/dbquery.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

#include "service/storage/caseless.h"

namespace zentrana {

namespace {

// to_chars gives the shortest text that reads back as the same double, so 0.1 becomes "0.1"; a
// conversion error yields an empty string.
std::string DoubleToText(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return {};
    }
    return std::string(buffer, end);
}

std::int64_t TextToInt(const std::string& text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "42" gives 42, while "", " 42", "42x" or a value beyond
    // int64 throw.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("not an integer: " + text);
    }
    return value;
}

}  // namespace

std::string DbValueToText(const DbValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return DoubleToText(*real);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return {};
}

void DbQuery::SetSql(std::string sql) {
    Close();
    sql_ = std::move(sql);
}

void DbQuery::SetParam(const std::string& name, DbValue value) {
    for (auto& [existing, existingValue] : params_) {
        // Setting "Id" after "id" replaces the value but keeps the first spelling and its
        // position.
        if (EqualsIgnoringCase(existing, name)) {
            existingValue = std::move(value);
            return;
        }
    }
    params_.emplace_back(name, std::move(value));
}

const DbValue& DbQuery::Field(const std::string& column) const {
    if (Eof()) {
        throw std::out_of_range("no current row for column " + column);
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (EqualsIgnoringCase(columns_[i], column)) {
            // The first column with a matching name wins; at() throws out_of_range when the row is
            // shorter than the column list.
            return rows_[row_].at(i);
        }
    }
    throw std::out_of_range("unknown column " + column);
}

std::string DbQuery::AsString(const std::string& column) const {
    return DbValueToText(Field(column));
}

std::int64_t DbQuery::AsInt(const std::string& column) const {
    const DbValue& value = Field(column);
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    if (const auto* real = std::get_if<double>(&value)) {
        // Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(*real);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return TextToInt(*text);
    }
    return 0;
}

bool DbQuery::AsBool(const std::string& column) const {
    const DbValue& value = Field(column);
    if (const auto* text = std::get_if<std::string>(&value)) {
        // Only "true" in any case, or exactly "1", counts; "yes" or " 1" read as false.
        return EqualsIgnoringCase(*text, "true") || *text == "1";
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return *real != 0.0;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number != 0;
    }
    return false;
}

bool DbQuery::IsNull(const std::string& column) const {
    return std::holds_alternative<std::monostate>(Field(column));
}

void DbQuery::SetResult(std::vector<std::string> columns, std::vector<std::vector<DbValue>> rows) {
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    row_ = 0;
    open_ = true;
}

void DbQuery::Close() {
    open_ = false;
    row_ = 0;
    columns_.clear();
    rows_.clear();
}

}  // namespace zentrana
