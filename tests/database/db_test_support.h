/// Scratch folders and schema helpers for the database tests.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/sql_utils.h"
#include "database/statement.h"

namespace pagora::testing {

/// A fresh folder under the system's temporary folder, removed at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device random;
        // Two random numbers go into the name, so tests that run side by side get folders of their
        // own.
        path_ = std::filesystem::temp_directory_path() / ("pagora-db-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        // The error_code overload keeps remove_all from throwing out of the destructor; a folder
        // that cannot be removed stays behind without failing the test.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Gives one line per row with the columns joined by "|": a row of 'a', NULL and 3 reads
// "a|NULL|3". The type is lost on the way, so the integer 3 and the text '3' look alike, as do
// NULL and the text 'NULL'.
inline std::vector<std::string> strings(SQLite::Database& db, const std::string& sql) {
    db::Statement query(db, sql);
    std::vector<std::string> out;
    while (query.step()) {
        const db::Row row = query.row();
        std::string line;
        for (int index = 0; index < row.column_count(); ++index) {
            if (index) line += "|";
            // Text is tried first, then integer, then real. Each fallback relies on the reader
            // before it throwing db::Error for a value of another type; an error from the last one
            // reaches the caller.
            try {
                auto value = row.optional_text(index);
                line += value ? *value : "NULL";
            } catch (const db::Error&) {
                try {
                    line += std::to_string(row.int64(index));
                } catch (const db::Error&) {
                    line += std::to_string(row.float64(index));
                }
            }
        }
        out.push_back(line);
    }
    return out;
}

// "<no row>" keeps an empty result apart from a row that holds an empty string.
inline std::string one_string(SQLite::Database& db, const std::string& sql) {
    auto rows = strings(db, sql);
    return rows.empty() ? "<no row>" : rows.front();
}

/// Every CREATE statement of the schema, in name order.
inline std::vector<std::string> schema_dump(SQLite::Database& db) {
    return strings(db, "SELECT type || ' ' || name || ': ' || COALESCE(sql, '') FROM sqlite_master ORDER BY type, name");
}

/// "table: N" for every table.
inline std::vector<std::string> row_counts(SQLite::Database& db) {
    std::vector<std::string> out;
    for (const std::string& table : strings(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
        // The brackets quote the table name, so a name that is also an SQL keyword still works.
        out.push_back(table + ": " + one_string(db, "SELECT CAST(count(*) AS TEXT) FROM [" + table + "]"));
    }
    return out;
}

inline std::int64_t count(SQLite::Database& db, const std::string& sql) {
    db::Statement query(db, sql);
    return db::query_count(query);
}

}  // namespace pagora::testing
