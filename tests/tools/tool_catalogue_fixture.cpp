/*
 * Lists the tool definition builders beside the tool names expected from each, and offers helpers
 * to look up a definition, read fixture text and check name style. joined_catalogue() runs the
 * builders listed in catalogue(), and tool_named() searches that joined list.
 */
#include "tools/tool_catalogue_fixture.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

namespace pagora::tools::testing {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A group stores the builder itself, not its output.
const std::vector<Group>& catalogue() {
    static const std::vector<Group> groups = {
        {"build_read_tool_definitions", build_read_tool_definitions,
         {"read_entity", "read_manuscript", "search_manuscript", "read_outline", "read_world_building",
          "read_story_bible"}},
        {"build_write_tool_definitions", build_write_tool_definitions,
         {"create_character", "update_character", "create_relationship", "update_relationship",
          "add_relationship_phase", "delete_relationship", "create_location", "create_item", "update_location",
          "update_item", "patch_entity", "create_book", "create_chapter", "create_scene", "update_scene_synopsis",
          "create_timeline_event", "update_timeline_event", "delete_scene", "reorder_scene",
          "link_entities_to_scene", "add_knowledge_entry", "create_world_entry", "update_world_entry",
          "manage_memories"}},
        {"build_prose_tool_definitions", build_prose_tool_definitions,
         {"write_scene", "replace_scene_content", "insert_into_scene"}},
        {"build_outline_tool_definition", build_outline_tool_definition, {"manage_outline"}},
    };
    return groups;
}

// Runs the builders anew on each call and keeps the order of the groups.
std::vector<ToolDefinition> joined_catalogue() {
    std::vector<ToolDefinition> tools;
    for (const Group& group : catalogue()) {
        for (ToolDefinition& tool : group.build()) tools.push_back(std::move(tool));
    }
    return tools;
}

ToolDefinition tool_named(const std::string& name) {
    for (ToolDefinition& tool : joined_catalogue()) {
        if (tool.name == name) return tool;
    }
    // Records a failure without stopping the test, so the caller carries on with an empty
    // definition.
    ADD_FAILURE() << "no tool " << name;
    return {};
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Binary mode keeps line endings as stored. A file that can't be opened fails the test and yields
// empty text.
std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(PAGORA_TEST_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The whole name must match: "read_entity" passes, while "read__entity", "_read", "tool2" and
// empty text don't.
bool is_snake_name(const std::string& name) {
    static const std::regex pattern("[a-z]+(_[a-z]+)*");
    return std::regex_match(name, pattern);
}

}  // namespace pagora::tools::testing
