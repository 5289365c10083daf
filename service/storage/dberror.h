#pragma once

#include <stdexcept>
#include <string>

namespace zentrana {

// Every failure of the database layer: SQLite's extended result code and the text of the
// statement that failed. Parameter values are never part of it, as they may hold passwords.
// Whoever raised it has logged it already; whoever catches it only has to answer it.
class DbError : public std::runtime_error {
  public:
    DbError(int code, std::string sql, const std::string& message);

    // Nothing runs once the service is stopping: the statement was not run at all.
    static DbError ServiceStopping(std::string sql);

    int code() const { return code_; }
    const std::string& sql() const { return sql_; }

    // A UNIQUE, PRIMARY KEY or NOT NULL constraint refused the change. SQLite then undoes that
    // statement alone; a transaction it ran in stays open with everything before it.
    bool IsConstraint() const;
    bool IsServiceStopping() const { return stopping_; }

  private:
    DbError(int code, std::string sql, const std::string& message, bool stopping);

    int code_;
    std::string sql_;
    bool stopping_;
};

}  // namespace zentrana
