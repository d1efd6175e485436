// The story records' field tables against the schema the migrations make, and against the records'
// own defaults.
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "database/columns.h"
#include "database/connection.h"
#include "database/db_fixtures.h"
#include "database/db_test_support.h"
#include "database/records/chat_fields.h"
#include "database/records/story_fields.h"
#include "json/record.h"

using pagora::db::init_or_migrate_database;

namespace pagora {
namespace {

using testing::ScratchDir;

// What SQLite reports for one column. default_sql is the default as SQL source, so a text default
// keeps its single quotes; nullopt means the column declares none.
struct StoredColumn {
    std::string type;
    bool not_null = false;
    std::optional<std::string> default_sql;
};

std::map<std::string, StoredColumn> stored_columns(SQLite::Database& db, const std::string& table) {
    std::map<std::string, StoredColumn> out;
    // SQLite reports "notnull" as 0 for a primary key column that is not declared NOT NULL, so pk,
    // which is nonzero for key columns, is joined in and keys count as not null. The quotes are
    // needed because NOTNULL is an SQL keyword.
    SQLite::Statement query(db, "SELECT name, type, \"notnull\" OR pk, dflt_value FROM pragma_table_info(?1)");
    query.bind(1, table);
    while (query.executeStep()) {
        StoredColumn column{query.getColumn(1).getString(), query.getColumn(2).getInt() != 0, std::nullopt};
        if (!query.getColumn(3).isNull()) column.default_sql = query.getColumn(3).getString();
        out[query.getColumn(0).getString()] = column;
    }
    return out;
}

// Spells a field type the way the schema declares it. The "?" matches no declared type, so an enum
// value without a case here fails the type comparison.
const char* type_name(db::SqlType type) {
    switch (type) {
    case db::SqlType::text: return "TEXT";
    case db::SqlType::integer: return "INTEGER";
    case db::SqlType::real: return "REAL";
    }
    return "?";
}

/// Every field read from a column of its own table: the column is there, of the field's type, NOT NULL
/// unless the member is optional or the read coalesces it, and with the field's default.
template <class T>
void expect_schema_holds(SQLite::Database& db, const db::FieldTable<T>& table) {
    SCOPED_TRACE(table.record);
    std::map<std::string, StoredColumn> columns = stored_columns(db, table.table);
    ASSERT_FALSE(columns.empty()) << table.table;
    for (const db::FieldRow<T>& row : table.fields) {
        std::string stored = table.stored(row);
        if (stored.empty()) continue;  // computed from another column
        SCOPED_TRACE(stored);
        auto found = columns.find(stored);
        // This has to be an ASSERT: the lines below dereference the iterator, which a missing
        // column would leave at end().
        ASSERT_NE(found, columns.end());
        EXPECT_EQ(found->second.type, type_name(row.sql_type()));
        // The member pointer is a variant, and the alternative it holds tells the C++ type of the
        // member. Only optional text and optional integer can carry NULL into the record.
        bool optional = std::holds_alternative<std::optional<std::string> T::*>(row.member) ||
                        std::holds_alternative<std::optional<std::int64_t> T::*>(row.member);
        // A read that starts with COALESCE supplies its own value for NULL, so its column may be
        // declared either way and neither check below applies, unless the member is optional too.
        bool nullable = optional ||
                        std::string_view(row.select()).starts_with("COALESCE(");
        if (!nullable) {
            EXPECT_TRUE(found->second.not_null);
        }
        if (optional) {
            EXPECT_FALSE(found->second.not_null);
        }
        // The row's default is JSON and the column's is SQL, so it is parsed and quoted again:
        // "\"draft\"" becomes draft and then 'draft'. Defaults of other types are not compared
        // with the schema here.
        if (row.default_json && row.sql_type() == db::SqlType::text) {
            std::string text = json::Json::parse(row.default_json).template get<std::string>();
            EXPECT_EQ(found->second.default_sql, "'" + text + "'");
        }
    }
}

// Nothing enumerates the field tables, so a new one has to be added both here and in
// EveryDefaultIsTheRecordsOwn to be covered.
void expect_every_table_holds(SQLite::Database& db) {
    expect_schema_holds(db, db::character_fields());
    expect_schema_holds(db, db::location_fields());
    expect_schema_holds(db, db::item_fields());
    expect_schema_holds(db, db::world_entry_fields());
    expect_schema_holds(db, db::timeline_fields());
    expect_schema_holds(db, db::timeline_event_fields());
    expect_schema_holds(db, db::event_link_fields());
    expect_schema_holds(db, db::timeline_entity_fields());
    expect_schema_holds(db, db::node_position_fields());
    expect_schema_holds(db, db::knowledge_entry_fields());
    expect_schema_holds(db, db::relationship_fields());
    expect_schema_holds(db, db::relationship_phase_fields());
    expect_schema_holds(db, db::chat_group_fields());
    expect_schema_holds(db, db::chat_message_fields());
    expect_schema_holds(db, db::project_memory_fields());
    expect_schema_holds(db, db::message_feedback_fields());
}

TEST(FieldTables, TheSchemaOfANewAndOfAMigratedDatabaseHasEveryColumn) {
    {
        // A new database is stamped with the creation script's version and already has every field's
        // column; its next opening migrates it.
        ScratchDir dir;
        {
            // The inner block closes this connection before the same file is opened again below.
            SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
            SCOPED_TRACE("new");
            expect_every_table_holds(db);
        }
        SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
        SCOPED_TRACE("new, opened again");
        expect_every_table_holds(db);
    }
    ScratchDir dir;
    testing::make_database_at(dir / "database.sqlite", 7);
    SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
    SCOPED_TRACE("migrated from 7");
    expect_every_table_holds(db);
}

/// The default each row gives is the record's own: a record made without values writes them.
template <class T>
void expect_defaults_hold(const db::FieldTable<T>& table) {
    SCOPED_TRACE(table.record);
    // T{} leaves each member at its own initializer, or at zero or empty without one, and the JSON
    // writer then shows those values under the keys that the rows use.
    json::Json written = json::to_json(T{});
    // Equal sizes catch a member that is written but has no row; the loop below only looks at keys
    // that do have one.
    ASSERT_EQ(written.size(), table.fields.size());
    for (const db::FieldRow<T>& row : table.fields) {
        json::Json expected;
        if (row.default_json) {
            expected = json::Json::parse(row.default_json);
        } else {
            // A row without a default stands for the empty value of its member's type. The visit
            // uses just the type of the member pointer: text gives "", an optional gives JSON
            // null, a double 0.0, and what is left gives 0.
            expected = std::visit(
                []<class M>(M T::*) -> json::Json {
                    if constexpr (std::is_same_v<M, std::string>) return "";
                    else if constexpr (std::is_same_v<M, bool>) return false;
                    else if constexpr (std::is_same_v<M, std::optional<std::string>> ||
                                       std::is_same_v<M, std::optional<std::int64_t>>) {
                        return nullptr;
                    }
                    else if constexpr (std::is_same_v<M, double>) return 0.0;
                    else return 0;
                },
                row.member);
        }
        EXPECT_EQ(written[row.key], expected) << row.key;
    }
}

TEST(FieldTables, EveryDefaultIsTheRecordsOwn) {
    expect_defaults_hold(db::character_fields());
    expect_defaults_hold(db::location_fields());
    expect_defaults_hold(db::item_fields());
    expect_defaults_hold(db::world_entry_fields());
    expect_defaults_hold(db::knowledge_entry_fields());
    expect_defaults_hold(db::timeline_fields());
    expect_defaults_hold(db::timeline_event_fields());
    expect_defaults_hold(db::event_link_fields());
    expect_defaults_hold(db::timeline_entity_fields());
    expect_defaults_hold(db::relationship_fields());
    expect_defaults_hold(db::relationship_phase_fields());
    expect_defaults_hold(db::node_position_fields());
    expect_defaults_hold(db::chat_group_fields());
    expect_defaults_hold(db::chat_message_fields());
    expect_defaults_hold(db::project_memory_fields());
    expect_defaults_hold(db::message_feedback_fields());
}

}  // namespace
}  // namespace pagora
