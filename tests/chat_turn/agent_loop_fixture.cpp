#include "chat_turn/agent_loop_fixture.h"

namespace pagora::testing {

AgentLoopTest::Reply AgentLoopTest::ollama_reply(std::vector<std::pair<std::string, json::Json>> calls,
                                                 const std::string& content) {
    json::Json message = {{"role", "assistant"}, {"content", content}};
    if (!calls.empty()) {
        json::Json list = json::Json::array();
        for (auto& [name, arguments] : calls) list.push_back({{"function", {{"name", name}, {"arguments", arguments}}}});
        message["tool_calls"] = list;
    }
    json::Json line = {{"model", "m"}, {"message", message}, {"done", false}};
    return Reply{200, {json::dump(line) + "\n", "{\"message\":{\"role\":\"assistant\",\"content\":\"\"},\"done\":true}\n"}};
}

void AgentLoopTest::SetUp() {
    ChatTurnTest::SetUp();
    settings.provider_type = settings::ProviderType::ollama;
    settings.ollama_read_tools = settings.ollama_write_tools = true;
    SQLite::Database connection = db::open_project_database(project_id);
    book_id = db::new_uuid();
    connection.exec("INSERT INTO books (id, name, concept) VALUES ('" + book_id + "', 'Tides', 'A harbour town.')");
    connection.exec("INSERT INTO chapters (id, book_id, name, sort_order, summary) VALUES ('c1', '" + book_id +
                    "', 'Arrival', 0, 'Mira lands. Nobody waits.')");
    connection.exec("INSERT INTO chapters (id, book_id, name, sort_order) VALUES ('c2', '" + book_id + "', 'Storm', 1)");
    connection.exec("INSERT INTO scenes (id, chapter_id, sort_order) VALUES ('s1', 'c1', 0), ('s2', 'c1', 1)");
    connection.exec("INSERT INTO characters (id, name) VALUES ('p1', 'Mira'), ('p2', 'Bo')");
    connection.exec("INSERT INTO project_memories (id, category, content) VALUES "
                    "('m1', 'decision', 'Mira never swims.'), ('m2', 'note', 'The author is Ana.')");
}

json::Json AgentLoopTest::request_body(std::size_t index) {
    auto requests = model.requests();
    EXPECT_GT(requests.size(), index);
    return requests.size() > index ? json::Json::parse(requests[index].body) : json::Json();
}

}  // namespace pagora::testing
