// What the loop tells of project changes: those its own writes made, and those made between turns.
#include "support/library_instances.h"
#include "agent_loop_fixture.h"
#include "json/record.h"
#include "tools/project_changes.h"

using pagora::db::open_project_database;

namespace pagora {
namespace {

using testing::AgentLoopTest;

TEST_F(AgentLoopTest, ATurnTellsOnceWhatItsExecutedWritesChanged) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, json::Json>> calls;
        std::vector<std::string> told;  // one event's "changed", or none
    };
    const Case cases[] = {
        {"reads only", {{"read_outline", json::Json::object()}, {"list_entities", {{"entity_type", "character"}}}}, {}},
        {"a queued proposal", {{"create_character", {{"name", "Tobias"}}}}, {}},
        {"a write that failed", {{"create_chapter", json::Json::object()}}, {}},
        {"two executed writes",
         {{"create_book", {{"title", "Second"}}}, {"create_chapter", {{"title", "Coda"}}}},
         {"books", "chapters", "scenes"}},
    };
    write_settings();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<json::Json> told;
        tools::set_project_change_listener([&](const json::Json& payload) { told.push_back(payload); });
        model.script(ollama_reply(row.calls));
        model.script(ollama_reply({}, "Done"));
        ASSERT_TRUE(call("chat_send_message", turn_args("Go")).ok);
        tools::set_project_change_listener(nullptr);
        if (row.told.empty()) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0]["project_id"], project_id);
        EXPECT_EQ(told[0]["changed"].get<std::vector<std::string>>(), row.told);
    }
}

TEST_F(AgentLoopTest, AChangeBetweenTurnsIsSeenByTheNextTurn) {
    struct Case {
        const char* name;
        const char* change;
        const char* seen;
    };
    const Case cases[] = {
        {"a chapter renamed", "UPDATE chapters SET name = 'Landfall' WHERE id = 'c1'", "Chapter 1: Landfall"},
        {"a scene's point of view set", "UPDATE scenes SET pov_character_id = 'p2' WHERE id = 's1'", "(POV: Bo)"},
        {"a character renamed", "UPDATE characters SET name = 'Tobias Vell' WHERE id = 'p1'", "Tobias Vell"},
        {"a memory added", "INSERT INTO project_memories (id, category, content) VALUES ('m3', 'note', 'Bo hates boats.')",
         "Bo hates boats."},
        {"a world entry added",
         "INSERT INTO world_entries (id, name, category, content) VALUES ('w1', 'The Tide Bell', 'lore', 'Rings at ebb.')",
         "The Tide Bell"},
        {"the conversation's prompt set", "UPDATE chat_groups SET system_prompt = 'Answer in verse.'", "Answer in verse."},
    };
    write_settings();
    auto system_text = [&] {
        model.script(ollama_reply({}, "Noted"));
        EXPECT_TRUE(call("chat_send_message", turn_args("What now?")).ok);
        json::Json body = request_body(model.requests().size() - 1);
        return body["messages"][0]["content"].get<std::string>();
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(system_text().find(row.seen), std::string::npos);
        open_project_database(project_id).exec(row.change);
        EXPECT_NE(system_text().find(row.seen), std::string::npos);
    }
}

}  // namespace
}  // namespace pagora
