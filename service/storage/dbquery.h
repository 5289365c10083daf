#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zentrana {

using DbValue = std::variant<std::monostate, std::int64_t, double, std::string>;

std::string DbValueToText(const DbValue& value);

// SQL text with named parameters (":name") and, once opened, its whole result set.
class DbQuery {
  public:
    DbQuery() = default;
    explicit DbQuery(std::string sql) : sql_(std::move(sql)) {}

    void SetSql(std::string sql);
    const std::string& Sql() const { return sql_; }

    // Name without the leading colon. Setting a name again replaces its value.
    void SetParam(const std::string& name, DbValue value);
    void ClearParams() { params_.clear(); }
    const std::vector<std::pair<std::string, DbValue>>& Params() const { return params_; }

    bool Eof() const { return !open_ || row_ >= rows_.size(); }
    void First() { row_ = 0; }
    void Next() { ++row_; }
    std::size_t RowCount() const { return rows_.size(); }

    const std::vector<std::string>& Columns() const { return columns_; }
    const std::vector<std::vector<DbValue>>& Rows() const { return rows_; }

    // Fields of the current row by column name (case-insensitive); throws std::out_of_range for
    // an unknown column or when there is no current row.
    const DbValue& Field(const std::string& column) const;
    std::string AsString(const std::string& column) const;
    std::int64_t AsInt(const std::string& column) const;
    bool AsBool(const std::string& column) const;
    bool IsNull(const std::string& column) const;

    // Filled by the access class.
    void SetResult(std::vector<std::string> columns, std::vector<std::vector<DbValue>> rows);
    void Close();

  private:
    std::string sql_;
    std::vector<std::pair<std::string, DbValue>> params_;
    bool open_ = false;
    std::size_t row_ = 0;
    std::vector<std::string> columns_;
    std::vector<std::vector<DbValue>> rows_;
};

}  // namespace zentrana
