/*
 * Lists the named objects of a SQLite schema and drops those that do not belong.
 * drop_triggers_and_views picks them by type in a file it opens itself, while
 * keep_only_schema_objects compares type and name with a reference schema built in memory. Both
 * collect the whole list before calling drop_objects, so no query on sqlite_master is still open
 * when a DROP runs.
 */
#include "database/foreign_objects.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

#include "base/logging.h"
#include "database/migrations.h"
#include "database/schema.h"
#include "database/sql_utils.h"

namespace pagora::db {

namespace {

struct SchemaObject {
    std::string type;
    std::string name;
    auto operator<=>(const SchemaObject&) const = default;
};

std::vector<SchemaObject> schema_objects(SQLite::Database& connection) {
    std::vector<SchemaObject> out;
    // The escape matters because a bare underscore in LIKE matches any one character. The names
    // skipped include SQLite's automatic indexes, which it refuses to drop.
    SQLite::Statement query(connection,
                            "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (query.executeStep()) out.push_back({query.getColumn(0).getString(), query.getColumn(1).getString()});
    return out;
}

// Doubles each double quote inside the name, so it stays one SQL identifier: a"b becomes "a""b".
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

/// Triggers and views go before the indexes and tables they may name.
int drop_order(const std::string& type) {
    if (type == "trigger") return 0;
    if (type == "view") return 1;
    if (type == "index") return 2;
    return 3;
}

void drop_objects(SQLite::Database& connection, std::vector<SchemaObject> objects) {
    std::stable_sort(objects.begin(), objects.end(),
                     [](const SchemaObject& a, const SchemaObject& b) { return drop_order(a.type) < drop_order(b.type); });
    for (const SchemaObject& object : objects) {
        if (object.type != "trigger" && object.type != "view" && object.type != "index" && object.type != "table") continue;
        logging::target("app_lib::database")->warn("Dropping {} '{}' that the project schema does not make", object.type,
                                                    object.name);
        std::string type = object.type;
        // Works for lower-case ASCII letters, which the type check above guarantees: 't' is 116 -
        // 97 + 65 = 84, 'T'.
        for (char& c : type) c = static_cast<char>(c - 'a' + 'A');
        execute_sql(connection, fmt::format("DROP {} IF EXISTS {}", type, quoted(object.name)));
    }
}

// Runs the creation script and the migrations on an empty database, so the set follows schema
// changes by itself.
const std::set<SchemaObject>& own_objects() {
    static const std::set<SchemaObject> objects = [] {
        SQLite::Database reference(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        run_batch(reference, creation_script());
        run_database_migrations(reference, creation_schema_version);
        std::vector<SchemaObject> listed = schema_objects(reference);
        return std::set<SchemaObject>(listed.begin(), listed.end());
    }();
    return objects;
}

}  // namespace

void drop_triggers_and_views(const std::filesystem::path& database) {
    std::vector<SchemaObject> found;
    std::optional<SQLite::Database> connection;
    // A file that is no database may open and fail only when listed, so both are inside the try.
    // Without OPEN_CREATE a missing file also ends here. Errors from the drops below reach the
    // caller.
    try {
        connection.emplace(database, SQLite::OPEN_READWRITE);
        for (SchemaObject& object : schema_objects(*connection)) {
            if (object.type == "trigger" || object.type == "view") found.push_back(std::move(object));
        }
    } catch (const SQLite::Exception&) {
        return;
    }
    drop_objects(*connection, std::move(found));
}

void keep_only_schema_objects(SQLite::Database& connection) {
    std::vector<SchemaObject> foreign;
    for (SchemaObject& object : schema_objects(connection)) {
        if (!own_objects().contains(object)) foreign.push_back(std::move(object));
    }
    if (foreign.empty()) return;
    // The drops take effect together; an exception before the commit rolls them back.
    SQLite::Transaction transaction(connection);
    drop_objects(connection, std::move(foreign));
    transaction.commit();
}

}  // namespace pagora::db
