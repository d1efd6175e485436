/*
 * Gives each chat test a project database of its own in a fresh temporary folder, with the chat
 * commands registered. Helpers insert rows by SQL and return the new ids, so tests can set time
 * stamps themselves.
 */
#include "chat/chat_fixture.h"

namespace pagora::testing {

void ChatTest::SetUp() {
    data_dir = std::filesystem::temp_directory_path() / ("pagora-chat-" + db::new_uuid());
    // Set before the database is opened by project id, as that call is given no folder.
    setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
    project_id = db::new_uuid();
    project_for_calls = project_id;
    std::filesystem::path working_dir = data_dir / "projects" / project_id;
    std::filesystem::create_directories(working_dir);
    db::init_or_migrate_database(working_dir / "database.sqlite");
    chat::register_chat_commands(registry);
}

void ChatTest::TearDown() {
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(data_dir, ignored);
}

SQLite::Database ChatTest::open_db() { return db::open_project_database(project_id); }

void ChatTest::exec(const std::string& sql) {
    SQLite::Database connection = open_db();
    connection.exec(sql);
}

std::string ChatTest::add_group(const std::string& name, const std::string& stamp) {
    std::string id = db::new_uuid();
    // Both time columns get the same stamp.
    exec("INSERT INTO chat_groups (id, name, created_at, updated_at) VALUES ('" + id + "', '" + name + "', '" +
         stamp + "', '" + stamp + "')");
    return id;
}

std::string ChatTest::add_message(const std::string& group, const std::string& stamp, const std::string& content) {
    std::string id = db::new_uuid();
    exec("INSERT INTO chat_messages (id, group_id, role, content, created_at) VALUES ('" + id + "', '" + group +
         "', 'user', '" + content + "', '" + stamp + "')");
    return id;
}

std::int64_t ChatTest::count(const std::string& sql) {
    SQLite::Database connection = open_db();
    // Reads the first column of the first row, so the query must return one; COUNT(*) does even
    // for an empty table.
    return connection.execAndGet(sql).getInt64();
}

}  // namespace pagora::testing
