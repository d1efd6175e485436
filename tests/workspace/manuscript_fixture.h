/// A scratch project for the manuscript tests: its own data folder, a UUID id, a working directory
/// and a database with the project schema.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include "app/app_error.h"
#include "database/project_layout.h"
#include "workspace/manuscript_records.h"

namespace pagora::workspace::testing {

/// Tables of the project schema that the manuscript operations read and write.
inline const char* manuscript_schema = R"sql(
CREATE TABLE books (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT 'Untitled Book',
  sort_order INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'draft', published INTEGER NOT NULL DEFAULT 0,
  synopsis TEXT NOT NULL DEFAULT '', concept TEXT NOT NULL DEFAULT '', blurb TEXT NOT NULL DEFAULT '',
  word_count INTEGER NOT NULL DEFAULT 0, cover_image TEXT NOT NULL DEFAULT '', extra TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
CREATE TABLE chapters (id TEXT PRIMARY KEY, book_id TEXT NOT NULL REFERENCES books(id) ON DELETE CASCADE,
  name TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0, chapter_type TEXT NOT NULL DEFAULT 'regular',
  summary TEXT NOT NULL DEFAULT '', word_count INTEGER NOT NULL DEFAULT 0, extra TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
CREATE TABLE characters (id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE locations (id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE events (id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE scenes (id TEXT PRIMARY KEY, chapter_id TEXT NOT NULL REFERENCES chapters(id) ON DELETE CASCADE,
  sort_order INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'draft', synopsis TEXT NOT NULL DEFAULT '',
  outline_notes TEXT NOT NULL DEFAULT '', pov_character_id TEXT REFERENCES characters(id) ON DELETE SET NULL,
  location_id TEXT REFERENCES locations(id) ON DELETE SET NULL, event_id TEXT REFERENCES events(id) ON DELETE SET NULL,
  event_position TEXT NOT NULL DEFAULT 'during', scene_type TEXT NOT NULL DEFAULT 'none',
  character_ids TEXT NOT NULL DEFAULT '[]', item_ids TEXT NOT NULL DEFAULT '[]', tags TEXT NOT NULL DEFAULT '[]',
  word_count INTEGER NOT NULL DEFAULT 0, manuscript_path TEXT NOT NULL DEFAULT '',
  synopsis_stale INTEGER NOT NULL DEFAULT 0, deleted_at TEXT DEFAULT NULL, extra TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
)sql";

class ManuscriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_dir = std::filesystem::temp_directory_path() / ("pagora-manuscript-" + new_uuid());
        setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
        project_id = new_uuid();
        root = project_dir(project_id);
        std::filesystem::create_directories(root / "manuscripts");
        db = std::make_unique<SQLite::Database>((root / "database.sqlite").string(),
                                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
        db->exec(manuscript_schema);
    }
    void TearDown() override {
        db.reset();
        std::filesystem::remove_all(data_dir);
    }

    /// One column of one row, as text.
    std::string value(const std::string& query) { return db->execAndGet(query).getString(); }
    int count(const std::string& query) { return db->execAndGet(query).getInt(); }
    /// The positions of a chapter's scenes (live and deleted) as "id-prefix:position" in position order.
    std::string scene_positions(const std::string& chapter_id) {
        SQLite::Statement query(*db, "SELECT sort_order FROM scenes WHERE chapter_id = ?1 ORDER BY sort_order, rowid");
        query.bind(1, chapter_id);
        std::string out;
        while (query.executeStep()) out += (out.empty() ? "" : ",") + std::to_string(query.getColumn(0).getInt());
        return out;
    }
    bool file_exists(const std::string& relative) { return std::filesystem::is_regular_file(root / relative); }

    std::filesystem::path data_dir;
    std::string project_id;
    std::filesystem::path root;
    std::unique_ptr<SQLite::Database> db;
};

/// Runs `body` and answers the AppError message it throws ("" when it throws none).
template <class F>
std::string failure_of(F&& body) {
    try {
        body();
    } catch (const AppError& error) {
        return error.message();
    }
    return "";
}

}  // namespace pagora::workspace::testing
