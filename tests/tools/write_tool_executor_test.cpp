/*
 * Checks how execute_write_tool turns calls away (unknown names, missing required arguments,
 * finished books) and how a result is written as JSON. The table-driven argument tests go through
 * the free run(), whose database is empty, so a call that gets past the argument check can be told
 * only by what its message does not say. The lock test needs rows in the books table and therefore
 * works on the fixture's project database instead.
 */
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bible/bible_fixture.h"
#include "tools/write_tool_executor.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;

namespace pagora::testing {
namespace {

using Json = json::Json;

// Each call gets a new in-memory database without any tables and a default context, so no case can
// depend on an earlier one and no current book can lock the call.
tools::ToolResult run(const std::string& name, const JsonValue& arguments) {
    SQLite::Database connection(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    return tools::execute_write_tool(connection, ProviderToolCall{"call-1", name, arguments}, tools::ToolContext{});
}

TEST(SerializeToolResult, SevenKeysInOrderWithNullsForAbsentFields) {
    // The four trailing {} leave the entity fields and the data unset. They must appear as null,
    // not be left out, so a reader can count on all seven keys.
    tools::ToolResult failed{"Create_Character", false, "Unknown tool: Create_Character", {}, {}, {}, {}};
    EXPECT_EQ(tools::serialize_tool_result(failed).dump(),
              R"({"tool_name":"Create_Character","success":false,"message":"Unknown tool: Create_Character",)"
              R"("entity_type":null,"entity_id":null,"entity_name":null,"data":null})");

    // Data is nested as JSON rather than as quoted text, and its numbers keep their kind: 1 stays
    // an integer and 2.5 a fraction.
    tools::ToolResult done{"create_item", true, "Created", std::string("item"), std::string("i1"),
                           std::string("Key"), JsonValue{{"conflict", true}, {"list", {1, 2.5, "x"}}}};
    EXPECT_EQ(tools::serialize_tool_result(done).dump(),
              R"({"tool_name":"create_item","success":true,"message":"Created","entity_type":"item",)"
              R"("entity_id":"i1","entity_name":"Key","data":{"conflict":true,"list":[1,2.5,"x"]}})");
}

TEST(ExecuteWriteTool, NamesOutsideTheTableAreUnknown) {
    // The message is cleaned (trimmed); the tool name stays as called.
    const std::pair<std::string, std::string> cases[] = {
        {"Create_Character", "Unknown tool: Create_Character"},
        {"create_character ", "Unknown tool: create_character"},
        {"", "Unknown tool:"},
        {"read_outline", "Unknown tool: read_outline"},
    };
    // Names match exactly: a capital letter or a trailing space is enough to miss. For
    // "create_character " the answer keeps the space in tool_name but not in the message, and for
    // an empty name the message loses the space after its colon.
    for (const auto& [name, message] : cases) {
        tools::ToolResult result = run(name, JsonValue{{"name", "Mara"}});
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.tool_name, name);
        EXPECT_EQ(result.message, message);
    }
}

TEST(ExecuteWriteTool, RequiredArgumentsAreCheckedFirst) {
    // Complete for delete_scene, but without the target_position that reorder_scene also needs, so
    // the same value serves a passing and a failing row.
    const JsonValue scene = {{"chapter_name", "Arrival"}, {"scene_number", 2}};
    struct Case {
        std::string tool;
        JsonValue arguments;
        std::string message;  // empty: the required test passes
    };
    // A required text must be a non-empty string: 5 and "" count as missing, while " " passes
    // because it is not trimmed. Arguments that are null, an array or a bare string count as
    // having no fields. A required number must be a positive integer within the signed 64-bit
    // range: 2.0, "2", 0, -3 and 18446744073709551615 fail, 9223372036854775807 passes. The
    // message lists a tool's whole set of required fields, including those that were given. For
    // manage_memories, actions must be an array: {"op": "add"} alone is refused, an empty array is
    // accepted.
    const std::vector<Case> cases = {
        {"create_character", JsonValue::object(), "Missing required field: name"},
        {"update_location", {{"name", 5}}, "Missing required field: name"},
        {"create_item", {{"name", ""}}, "Missing required field: name"},
        {"update_timeline_event", nullptr, "Missing required field: name"},
        {"create_character", JsonValue::array({"name"}), "Missing required field: name"},
        {"create_character", "name", "Missing required field: name"},
        {"create_character", {{"name", " "}}, ""},
        {"create_chapter", {{"name", "x"}}, "Missing required field: title"},
        {"create_world_entry", {{"name", "Tides"}, {"content", "c"}}, "Missing required fields: name, category, content"},
        {"update_world_entry", {{"name", "Tides"}}, "Missing required fields: name, content"},
        {"create_relationship", {{"character_a", "Mara"}}, "Missing character names"},
        {"update_relationship", {{"character_b", "Tom"}}, "Missing character names"},
        {"add_relationship_phase", {{"character_a", "Mara"}, {"character_b", nullptr}}, "Missing character names"},
        {"create_timeline_event", {{"name", "Flood"}}, "Missing required fields: timeline_name, name"},
        {"delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 2.0}}, "Missing required fields: chapter_name, scene_number"},
        {"delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", "2"}}, "Missing required fields: chapter_name, scene_number"},
        {"delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 0}}, "Missing required fields: chapter_name, scene_number"},
        {"delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", -3}}, "Missing required fields: chapter_name, scene_number"},
        {"delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 18446744073709551615ull}}, "Missing required fields: chapter_name, scene_number"},
        {"delete_scene", {{"chapter_name", ""}, {"scene_number", 1}}, "Missing required fields: chapter_name, scene_number"},
        {"delete_scene", scene, ""},
        {"delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 9223372036854775807ll}}, ""},
        {"reorder_scene", scene, "Missing required fields: chapter_name, scene_number, target_position"},
        {"reorder_scene", {{"chapter_name", "A"}, {"scene_number", 1}, {"target_position", 1.5}}, "Missing required fields: chapter_name, scene_number, target_position"},
        {"reorder_scene", {{"chapter_name", "A"}, {"scene_number", 1}, {"target_position", 3}}, ""},
        {"insert_into_scene", {{"chapter_name", "A"}, {"scene_number", 1}, {"insert_after", "x"}}, "Missing required fields: chapter_name, scene_number, insert_after, content"},
        {"insert_into_scene", {{"chapter_name", "A"}, {"scene_number", 1}, {"insert_after", "x"}, {"content", "y"}}, ""},
        {"manage_memories", {{"actions", {{"op", "add"}}}}, "Missing required field: actions"},
        {"manage_memories", nullptr, "Missing required field: actions"},
        {"manage_memories", {{"actions", JsonValue::array()}}, ""},
        {"write_scene", nullptr, "Missing required field: content"},
        {"manage_outline", JsonValue::object(), "Missing required field: operations"},
    };
    for (const auto& [tool, arguments, message] : cases) {
        tools::ToolResult result = run(tool, arguments);
        SCOPED_TRACE(tool + " " + arguments.dump());
        // Only rows that expect a message must fail. A row with an empty message may succeed or
        // fail, since what happens after the argument check is not the subject here.
        EXPECT_FALSE(result.success && !message.empty());
        EXPECT_EQ(result.tool_name, tool);
        // Holds for both kinds of row: neither a refused call nor one that got past the check here
        // names an entity or carries data.
        EXPECT_FALSE(result.entity_type || result.entity_id || result.entity_name || result.data);
        if (message.empty()) {
            // Without tables the tool may still fail for a reason of its own, so the test only
            // rules out the two early refusals.
            EXPECT_EQ(result.message.find("Missing"), std::string::npos) << result.message;
            EXPECT_EQ(result.message.find("Unknown tool"), std::string::npos) << result.message;
        } else {
            EXPECT_EQ(result.message, message);
        }
    }
}

class WriteToolLock : public BibleTest {};

TEST_F(WriteToolLock, ProseToolsRefuseAFinishedCurrentBook) {
    // One book for each status: "final" and "published" lock the prose tools, "draft" does not.
    exec("INSERT INTO books (id, name, sort_order, status) VALUES ('fin', 'Done', 0, 'final'), "
         "('pub', 'Out', 1, 'published'), ('draft', 'Open', 2, 'draft')");
    // Complete arguments, because insert_into_scene reports missing ones before it looks at the
    // book; without them the lock message would not appear.
    const JsonValue insert = {{"chapter_name", "1"}, {"scene_number", 1}, {"insert_after", "a"}, {"content", "b"}};
    struct Case {
        const char* tool;
        JsonValue arguments;
        std::optional<std::string> book;
        bool locked;
    };
    // The empty objects for write_scene and replace_scene_content still meet the lock, so for
    // these two it is tested ahead of the missing content. A book id without a row, or no book at
    // all, does not lock, and neither does create_scene in a finished book.
    const Case cases[] = {
        {"write_scene", JsonValue::object(), "fin", true},
        {"replace_scene_content", JsonValue::object(), "pub", true},
        {"insert_into_scene", insert, "fin", true},
        {"write_scene", JsonValue::object(), "draft", false},
        {"write_scene", JsonValue::object(), "nobook", false},
        {"write_scene", JsonValue::object(), std::nullopt, false},
        {"create_scene", JsonValue::object(), "fin", false},
    };
    SQLite::Database connection = open_db();
    for (const auto& [tool, arguments, book, locked] : cases) {
        tools::ToolContext context{book, std::nullopt, working_dir};
        tools::ToolResult result = tools::execute_write_tool(connection, ProviderToolCall{"c", tool, arguments}, context);
        // The unlocked rows fail too, for instance for want of content, so success alone cannot
        // tell the two apart; the start of the message does.
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message.starts_with("Book is locked"), locked) << tool << " " << book.value_or("-") << ": " << result.message;
    }
    // Required arguments still come first.
    tools::ToolContext finished{std::string("fin"), std::nullopt, working_dir};
    // The current book is a locked one and the arguments are null. The answer names the fields,
    // which fixes the order of the two checks for insert_into_scene.
    EXPECT_EQ(tools::execute_write_tool(connection, ProviderToolCall{"c", "insert_into_scene", nullptr}, finished).message,
              "Missing required fields: chapter_name, scene_number, insert_after, content");
}

}  // namespace
}  // namespace pagora::testing
