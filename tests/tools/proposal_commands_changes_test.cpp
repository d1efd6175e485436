/*
 * Checks the event sent to the project change listener after a proposal command. Each case runs
 * one command with a fresh listener and compares the payloads it collected: a command that changed
 * something sends one event, however many proposals it held, and refused calls and reads send
 * none.
 */
#include "chat/chat_fixture.h"
#include "json/record_fwd.h"
#include "tools/project_changes.h"
#include "tools/proposal_commands_fixture.h"

namespace pagora::testing {
namespace {

using json::Json;

TEST_F(Proposals, AcceptedProposalsTellOnceWhatChanged) {
    struct Case {
        const char* name;
        const char* command;
        Json arguments;
        std::vector<std::string> told;  // one event's "changed", or none
    };
    // In the mixed batch two locations give one "locations" entry, the refused item gives none,
    // and the single book also brings chapters and scenes. Books come first in the list although a
    // location was requested first.
    const Case cases[] = {
        {"one accepted", "execute_tool_call",
         {{"toolName", "create_character"}, {"arguments", {{"name", "Tobias Vell"}}}}, {"characters"}},
        {"one refused", "execute_tool_call", {{"toolName", "create_character"}, {"arguments", Json::object()}}, {}},
        {"a read", "execute_tool_call", {{"toolName", "list_entities"}, {"arguments", {{"entity_type", "item"}}}}, {}},
        {"a batch", "execute_batch",
         {{"proposals",
           {{{"tool_name", "create_location"}, {"arguments", {{"name", "Quay"}}}},
            {{"tool_name", "create_item"}, {"arguments", Json::object()}},
            {{"tool_name", "create_book"}, {"arguments", {{"title", "Two"}}}},
            {{"tool_name", "create_location"}, {"arguments", {{"name", "Lighthouse"}}}}}}},
         {"books", "chapters", "scenes", "locations"}},
        {"a batch that changed nothing", "execute_batch",
         {{"proposals", {{{"tool_name", "create_item"}, {"arguments", Json::object()}}}}}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<json::Json> told;
        tools::set_project_change_listener([&](const json::Json& payload) { told.push_back(payload); });
        Json arguments = row.arguments;
        arguments["bookId"] = nullptr;
        arguments["sceneId"] = nullptr;
        ok(row.command, arguments);
        // The listener holds a reference to told, which dies at the end of this pass, so it must
        // be removed before then.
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

}  // namespace
}  // namespace pagora::testing
