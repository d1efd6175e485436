/*
 * Keeps a project's export choices in that project's own database, as rows of
 * export_preset_overrides and as keys of schema_meta. Every read or write opens the database anew
 * by project id, so calls share nothing but what is stored. Single values go through read_meta,
 * which turns a failure into a missing value for the reader to replace, and write_meta, which lets
 * a failure out under the text it is given. The list of overrides is read strictly instead: a
 * failed query or row ends the call with an error. The registration at the end binds these
 * functions to command names and argument names.
 */
#include "export/export_choices.h"

#include <optional>

#include "base/date_time.h"
#include "database/access.h"
#include "database/connection.h"
#include "json/record.h"

using pagora::base::format_rfc3339_offset;
using pagora::base::utc_now;
using pagora::db::open_existing_project_database;

namespace pagora::exporting {

namespace {

// Both the fallback of get_export_last_selection and the `initial` answer of its command use this
// pair, so a change here reaches both.
constexpr const char* default_preset = "print-book-trade";
constexpr const char* default_format = "pdf";

/// The value of a schema_meta key; nothing when it cannot be read or is null.
std::optional<std::string> read_meta(SQLite::Database& db, const char* key) {
    // A failed query counts the same as a missing key, so a broken read of one value gives the
    // reader its default and not an error.
    try {
        auto value = db::first(db, "SELECT value FROM schema_meta WHERE key = ?1",
                               [](const db::Row& row) { return row.optional_text(0); }, std::string(key));
        // There are two levels of absence: no row leaves the outer optional empty, while a row
        // holding NULL fills it with an empty inner one, which the next line passes on as nothing.
        if (!value) return std::nullopt;
        return *value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// OR REPLACE replaces only where `key` is unique in schema_meta; without that constraint a second
// save would add a second row.
void write_meta(SQLite::Database& db, const char* key, const std::string& value, const char* failure) {
    db::with_error_text(failure, [&] {
        db::run(db, "INSERT OR REPLACE INTO schema_meta (key, value) VALUES (?1, ?2)", std::string(key), value);
    });
}

}  // namespace

std::vector<ExportOverride> get_export_overrides(const std::string& project_id) {
    SQLite::Database db = open_existing_project_database(project_id);
    // Declared after the database so that it is destroyed first, while its connection is still
    // open. The optional lets it be built inside the lambda, where a failed prepare gets its own
    // error text.
    std::optional<db::Statement> statement;
    db::with_error_text("Failed to query export overrides: {}", [&] {
        // Without ORDER BY the order of the rows is SQLite's choice, so callers must not depend on
        // it.
        statement.emplace(db, "SELECT preset_id, format, settings FROM export_preset_overrides");
    });
    std::vector<ExportOverride> out;
    bool started = false;
    while (true) {
        // The first step runs the query, so its failure is reported as a failed read and a later
        // one as a row error. With two rows there are three steps, the last answering false.
        bool more = db::with_error_text(started ? "Row error: {}" : "Failed to read export overrides: {}",
                                        [&] { return statement->step(); });
        started = true;
        if (!more) break;
        db::with_error_text("Row error: {}", [&] {
            db::Row row = statement->row();
            out.push_back({row.text(0), row.text(1), row.text(2)});
        });
    }
    return out;
}

void save_export_override(const std::string& project_id, const std::string& preset_id, const std::string& format,
                          const std::string& settings) {
    SQLite::Database db = open_existing_project_database(project_id);
    db::with_error_text("Failed to save export override: {}", [&] {
        // The conflict target needs a unique preset_id and keeps one row per preset, not one per
        // preset and format: saving "a" as "pdf" and then "a" as "epub" leaves only the "epub"
        // row.
        db::run(db,
                "INSERT INTO export_preset_overrides (preset_id, format, settings, updated_at) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT(preset_id) DO UPDATE SET format = excluded.format, settings = excluded.settings, "
                "updated_at = excluded.updated_at",
                preset_id, format, settings, format_rfc3339_offset(utc_now()));
    });
}

void delete_export_override(const std::string& project_id, const std::string& preset_id) {
    SQLite::Database db = open_existing_project_database(project_id);
    db::with_error_text("Failed to delete export override: {}", [&] {
        // Deleting a preset that has no row changes nothing and is not an error.
        db::run(db, "DELETE FROM export_preset_overrides WHERE preset_id = ?1", preset_id);
    });
}

std::vector<std::string> get_export_last_selection(const std::string& project_id) {
    SQLite::Database db = open_existing_project_database(project_id);
    // The two keys fall back separately: a stored preset with no stored format is answered with
    // "pdf" beside it.
    return {read_meta(db, "export_last_preset").value_or(default_preset),
            read_meta(db, "export_last_format").value_or(default_format)};
}

void save_export_last_selection(const std::string& project_id, const std::string& preset_id,
                                const std::string& format) {
    SQLite::Database db = open_existing_project_database(project_id);
    // Both keys or neither: a preset stored without its format would reopen the dialog half-changed.
    db::Transaction transaction(db);
    write_meta(db, "export_last_preset", preset_id, "Failed to save last preset: {}");
    write_meta(db, "export_last_format", format, "Failed to save last format: {}");
    // The commit can fail by itself after both writes succeeded, so it needs its own error text.
    db::with_error_text("Failed to save last format: {}", [&] { transaction.commit(); });
}

std::string get_project_author(const std::string& project_id) {
    SQLite::Database db = open_existing_project_database(project_id);
    // A missing key, a NULL and a failed read all become the same empty text, so the caller cannot
    // tell them apart.
    return read_meta(db, "author_name").value_or("");
}

void set_project_author(const std::string& project_id, const std::string& author_name) {
    SQLite::Database db = open_existing_project_database(project_id);
    write_meta(db, "author_name", author_name, "Failed to save author name: {}");
}

void register_export_choice_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("get_export_overrides", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) {
                                  // Each row goes out as an array by position, [preset id, format,
                                  // settings], with the settings still one JSON text that the
                                  // receiver has to parse.
                                  json::Json out = json::Json::array();
                                  for (const ExportOverride& row : get_export_overrides(project_id)) {
                                      out.push_back(json::Json::array({row.preset_id, row.format, row.settings}));
                                  }
                                  return out;
                              }));
    // The argument names stand in the order of the function's parameters. All four are strings, so
    // swapping two names would still compile and store values in the wrong columns.
    registry.add(ipc::command("save_export_override", RunMode::within_call,
                              {"projectId", "presetId", "format", "settings"}, &save_export_override));
    registry.add(ipc::command("delete_export_override", RunMode::within_call, {"projectId", "presetId"},
                              &delete_export_override));
    ipc::CommandRow last_selection =
        ipc::command("get_export_last_selection", RunMode::within_call, {"projectId"}, &get_export_last_selection);
    // Has to be set before the next line moves the row into the registry.
    last_selection.initial = json::Json::array({default_preset, default_format});
    registry.add(std::move(last_selection));
    registry.add(ipc::command("save_export_last_selection", RunMode::within_call, {"projectId", "presetId", "format"},
                              &save_export_last_selection));
    registry.add(ipc::command("get_project_author", RunMode::within_call, {"projectId"}, &get_project_author));
    registry.add(ipc::command("set_project_author", RunMode::within_call, {"projectId", "authorName"},
                              &set_project_author));
}

}  // namespace pagora::exporting
