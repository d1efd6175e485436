/*
 * Gives the tool tests two ways to run a tool on the scratch project: in this process through
 * execute_write_tool, or in a child process started from the built binary. The in-process helpers
 * open a connection for each call and close it on return, so they hold none open while the child
 * works on the same project.
 */
#include "tools/write_tools_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include <SQLiteCpp/Statement.h>

extern char** environ;

namespace pagora::testing {

tools::ToolResult WriteToolsTest::run(const std::string& tool, const providers::JsonValue& arguments,
                                      tools::ToolContext context) {
    SQLite::Database connection = open_db();
    return tools::execute_write_tool(connection, providers::ProviderToolCall{"call", tool, arguments}, context);
}

std::string WriteToolsTest::value(const std::string& sql) {
    SQLite::Database connection = open_db();
    SQLite::Statement query(connection, sql);
    if (!query.executeStep()) return "<none>";
    return query.getColumn(0).isNull() ? "<null>" : query.getColumn(0).getString();
}

std::int64_t WriteToolsTest::count(const std::string& sql) { return std::stoll(value(sql)); }

json::Json WriteToolsTest::call_program(const std::string& tool, const json::Json& arguments,
                                        const std::optional<std::string>& book_id,
                                        const std::optional<std::string>& scene_id) {
    // An absent book or scene id is sent as an explicit null, so the request has the same five
    // keys in each call.
    json::Json request = {{"projectId", project_id},
                          {"toolName", tool},
                          {"arguments", arguments},
                          {"bookId", book_id ? json::Json(*book_id) : json::Json(nullptr)},
                          {"sceneId", scene_id ? json::Json(*scene_id) : json::Json(nullptr)}};
    // A new name for each call keeps one call from reading the output of another.
    std::filesystem::path out_file = data_dir / ("out-" + db::new_uuid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to a file, not a pipe, so the child cannot block on a full pipe while this
    // process sits in waitpid.
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv_text{PAGORA_BINARY, "call", "execute_tool_call", request.dump()};
    std::vector<char*> argv;
    // The pointers refer into argv_text, which must stay unchanged until the spawn; the list ends
    // with a null pointer, as posix_spawn requires.
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // If the spawn fails, -1 remains. It does not read as a normal exit, so the check below fails.
    int status = -1;
    if (posix_spawn(&pid, PAGORA_BINARY, &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string out = read_file(out_file);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool << ": " << out;
    // Empty output becomes a JSON null, since parsing an empty text would throw.
    return json::Json::parse(out.empty() ? "null" : out);
}

}  // namespace pagora::testing
