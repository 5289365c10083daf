/*
 * Checks DbQuery's result cursor without a database. OneRow fills a query with one hand-made row
 * through SetResult, and the tests read it back by column name, step past it with Next and give it
 * new SQL with SetSql.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "service/storage/dbquery.h"

namespace zentrana {
namespace {

// The row mixes text, an integer and a null (std::monostate), and "5060" is text that the first
// test reads with AsInt.
DbQuery OneRow() {
    DbQuery query("select");
    query.SetResult(
        {"ZoneName", "Enabled", "Port", "Note"},
        {{std::string("Lobby"), std::int64_t{1}, std::string("5060"), std::monostate{}}});
    return query;
}

TEST(DbQueryTest, FieldsAreFoundWhateverTheCaseOfTheColumnName) {
    const DbQuery query = OneRow();
    EXPECT_EQ(query.AsString("zonename"), "Lobby");
    EXPECT_TRUE(query.AsBool("ENABLED"));
    EXPECT_EQ(query.AsInt("port"), 5060);
    EXPECT_TRUE(query.IsNull("note"));
    // A null field reads as an empty string and as 0, and only IsNull tells it apart from those
    // values.
    EXPECT_EQ(query.AsString("note"), "");
    EXPECT_EQ(query.AsInt("note"), 0);
}

TEST(DbQueryTest, MissingColumnOrRowIsAnError) {
    DbQuery query = OneRow();
    EXPECT_THROW(query.Field("nosuchcolumn"), std::out_of_range);
    // "Lobby" cannot be parsed as an integer, so AsInt throws instead of returning 0 as it does
    // for null.
    EXPECT_THROW(query.AsInt("zonename"), std::invalid_argument);
    query.Next();
    EXPECT_TRUE(query.Eof());
    EXPECT_THROW(query.Field("zonename"), std::out_of_range);
    EXPECT_THROW(DbQuery().Field("zonename"), std::out_of_range);
}

TEST(DbQueryTest, NewSqlClosesTheResultButKeepsParameters) {
    DbQuery query = OneRow();
    query.SetParam("Name", std::string("a"));
    // Parameter names match without case, so "name" replaces the value set under "Name" instead of
    // adding a second entry.
    query.SetParam("name", std::string("b"));
    query.SetSql("select 2");
    EXPECT_TRUE(query.Eof());
    ASSERT_EQ(query.Params().size(), 1u);
    EXPECT_EQ(DbValueToText(query.Params()[0].second), "b");
}

}  // namespace
}  // namespace zentrana
