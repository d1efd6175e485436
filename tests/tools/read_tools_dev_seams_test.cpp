/*
 * Runs the developer commands dev_run_tool and dev_tool_label and checks the JSON they return. One
 * command serves read and write tools alike, and a tool that refuses its arguments or isn't known
 * still gives a normal command result carrying the message.
 */
#include <gtest/gtest.h>

#include "bible/bible_fixture.h"
#include "tools/tool_dev_commands.h"
#include "tools/read_tools_fixture.h"

namespace pagora::testing {
namespace {

TEST_F(ReadTools, DevSeamsRunToolsAndLabels) {
    tools::register_tool_dev_commands(registry);
    exec("INSERT INTO characters (id, name) VALUES ('m', 'Mara')");
    const json::Json no_context = {{"bookId", nullptr}, {"sceneId", nullptr}};
    json::Json read = no_context;
    read.update({{"toolName", "list_entities"}, {"arguments", {{"entity_type", "character"}}}});
    EXPECT_EQ(ok("dev_run_tool", read).dump(),
              R"({"tool_name":"list_entities","success":true,"message":"1 characters found: Mara",)"
              R"("entity_type":null,"entity_id":null,"entity_name":null,"data":null})");
    json::Json write = no_context;
    // 2.0 is a float, so the scene number counts as missing.
    write.update({{"toolName", "delete_scene"}, {"arguments", {{"chapter_name", "1"}, {"scene_number", 2.0}}}});
    EXPECT_EQ(ok("dev_run_tool", write)["message"], "Missing required fields: chapter_name, scene_number");
    json::Json unknown = no_context;
    // The unknown name is reported even though the arguments are null, so they need not be an
    // object to get this answer.
    unknown.update({{"toolName", "Create_Character"}, {"arguments", nullptr}});
    EXPECT_EQ(ok("dev_run_tool", unknown)["message"], "Unknown tool: Create_Character");
    EXPECT_EQ(ok("dev_tool_label", {{"toolName", "read_entity"}, {"arguments", {{"entity_type", "character"}, {"name", "Mara"}}}}),
              json::Json("Reading character \"Mara\""));
}

}  // namespace
}  // namespace pagora::testing
