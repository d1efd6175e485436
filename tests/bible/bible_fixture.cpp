/*
 * Builds a migrated project database in a new data folder before each test and removes the folder
 * afterwards.
 */
#include "bible/bible_fixture.h"

namespace pagora::testing {

void BibleTest::SetUp() {
    data_dir = std::filesystem::temp_directory_path() / ("pagora-bible-" + db::new_uuid());
    // Later lookups pass just the project id, so the variable and the projects/<id> layout must be
    // in place before them.
    setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
    project_id = db::new_uuid();
    project_for_calls = project_id;
    working_dir = data_dir / "projects" / project_id;
    std::filesystem::create_directories(working_dir);
    db::init_or_migrate_database(working_dir / "database.sqlite");
    bible::register_bible_commands(registry);
}

void BibleTest::TearDown() {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(data_dir, ignored);
}

SQLite::Database BibleTest::open_db() { return db::open_project_database(project_id); }

void BibleTest::exec(const std::string& sql) {
    SQLite::Database connection = open_db();
    connection.exec(sql);
}

}  // namespace pagora::testing
