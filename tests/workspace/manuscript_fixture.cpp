/*
 * Builds and removes the scratch project behind each manuscript test, and offers small readers for
 * its rows and files. Everything lives under one uniquely named temporary folder, so tests do not
 * share data.
 */
#include "workspace/manuscript_fixture.h"

#include <SQLiteCpp/Statement.h>

namespace pagora::workspace::testing {

void ManuscriptTest::SetUp() {
    data_dir = std::filesystem::temp_directory_path() / ("pagora-manuscript-" + db::new_uuid());
    // Set before the project directory is asked for; the 1 replaces the value an earlier test
    // left.
    setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
    project_id = db::new_uuid();
    root = db::project_dir(project_id);
    std::filesystem::create_directories(root / "manuscripts");
    // A new database gets the creation script; the later versions come with the next opening.
    db::init_or_migrate_database(root / "database.sqlite");
    db = std::make_unique<SQLite::Database>(db::init_or_migrate_database(root / "database.sqlite"));
}

void ManuscriptTest::TearDown() {
    // Closes the connection before its files are removed.
    db.reset();
    std::filesystem::remove_all(data_dir);
}

std::string ManuscriptTest::value(const std::string& query) { return db->execAndGet(query).getString(); }

int ManuscriptTest::count(const std::string& query) { return db->execAndGet(query).getInt(); }

// Gives positions alone, such as "0,1,2". Soft-deleted scenes are included, and rowid settles
// equal positions.
std::string ManuscriptTest::scene_positions(const std::string& chapter_id) {
    SQLite::Statement query(*db, "SELECT sort_order FROM scenes WHERE chapter_id = ?1 ORDER BY sort_order, rowid");
    query.bind(1, chapter_id);
    std::string out;
    while (query.executeStep()) out += (out.empty() ? "" : ",") + std::to_string(query.getColumn(0).getInt());
    return out;
}

bool ManuscriptTest::file_exists(const std::string& relative) {
    return std::filesystem::is_regular_file(root / relative);
}

}  // namespace pagora::workspace::testing
