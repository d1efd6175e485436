/*
 * Checks what the tool builders produce against literal expectations: the names and their order
 * per group, description sizes, and the serialised form of selected parameter schemas. Tools come
 * either straight from a group's builder or through tool_named, and the schemas are judged on
 * their dump() text where key order or an empty list matters. The read_entity schema is also
 * compared with the part of the golden file that holds it.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tool_catalogue_fixture.h"

namespace pagora::tools {
namespace {

using nlohmann::json;
using testing::catalogue;
using testing::Group;
using testing::read_fixture;
using testing::split_lines;
using testing::tool_named;

TEST(ToolCatalogue, EachBuilderAnswersItsGroupInOrder) {
    for (const Group& group : catalogue()) {
        std::vector<std::string> names;
        for (const ToolDefinition& tool : group.build()) names.push_back(tool.name);
        EXPECT_EQ(names, group.names) << group.builder;
    }
    std::vector<ToolDefinition> outline = build_outline_tool_definition();
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline.front().name, "manage_outline");
}

TEST(ToolCatalogue, DescriptionsHaveTheirExactSizeAndLines) {
    struct Case {
        const char* tool;
        std::size_t bytes;
        std::size_t lines;
    };
    const Case cases[] = {
        {"manage_memories", 826, 6}, {"write_scene", 330, 1}, {"replace_scene_content", 278, 1},
        {"insert_into_scene", 241, 1}, {"manage_outline", 2188, 17},
    };
    for (const Case& c : cases) {
        std::string description = tool_named(c.tool).description;
        EXPECT_EQ(description.size(), c.bytes) << c.tool;
        // Newlines separate lines here, so the count is one more than the newlines: 5 of them in
        // manage_memories make 6 lines.
        EXPECT_EQ(static_cast<std::size_t>(std::count(description.begin(), description.end(), '\n')) + 1, c.lines)
            << c.tool;
    }
    EXPECT_EQ(tool_named("manage_memories").description.find("\n\n"), std::string::npos);
    std::string outline = tool_named("manage_outline").description;
    // The two escaped bytes are the UTF-8 form of the sign. The space after \x97 also ends the
    // escape; a hex digit there, such as the "a" of add_scene, would be taken into it.
    EXPECT_NE(outline.find("3 \xC3\x97 add_scene"), std::string::npos) << "the multiplication sign";
}

TEST(ToolCatalogue, ReadEntitySerialisesSortedWithArraysInGivenOrder) {
    const std::string schema = tool_named("read_entity").parameters.dump();
    // Keys sorted, the enumeration and the required list in the row's order.
    EXPECT_EQ(schema.rfind(R"({"properties":{"entity_type":{"description":"Type of entity to look up",)"
                           R"("enum":["character","location","item"],"type":"string"},"fields":{)",
                           0),
              0u)
        << schema;
    // The j delimiter is needed because the text itself contains )" after "case-insensitive",
    // which would end a plain raw string.
    const std::string tail = R"j(,"name":{"description":"Entity name (case-insensitive)","type":"string"}},)j"
                             R"("required":["name","entity_type"],"type":"object"})";
    EXPECT_TRUE(schema.ends_with(tail)) << schema;
    // The fields' hint names the record's read lines: the whole answer is the golden catalogue's.
    std::string golden;
    for (const std::string& line : split_lines(read_fixture("tools/tool_catalogue.jsonl"))) {
        if (!line.starts_with(R"({"name":"read_entity",)")) continue;
        std::size_t at = line.find(R"(,"parameters":)");
        ASSERT_NE(at, std::string::npos) << line;
        // Takes the rest of the line after the "parameters" key. That leaves the schema plus the
        // closing brace of the line's own object, which the next statement drops.
        golden = line.substr(at + std::string_view(R"(,"parameters":)").size());
        golden.pop_back();
    }
    // If no line of the file starts with read_entity, golden is still empty and this comparison
    // fails.
    EXPECT_EQ(schema, golden);
}

TEST(ToolCatalogue, EmptyRequiredListsStayPresent) {
    for (const char* name : {"read_outline", "read_world_building", "read_story_bible", "create_scene"}) {
        std::string schema = tool_named(name).parameters.dump();
        // Looks at the text so that a dropped key and an empty array cannot be confused: a tool
        // without mandatory arguments still has to say "required":[].
        EXPECT_NE(schema.find(R"("required":[])"), std::string::npos) << name << ": " << schema;
    }
}

TEST(ToolCatalogue, EnumsAndItemPropertiesKeepTheirOrders) {
    // The tool is a temporary, so the enumeration is copied into a json value; a reference into it
    // would dangle after this statement.
    json write_scene = tool_named("write_scene").parameters["properties"]["scene_type"]["enum"];
    json outline_item = tool_named("manage_outline").parameters["properties"]["operations"]["items"];
    json memory_item = tool_named("manage_memories").parameters["properties"]["actions"]["items"];
    EXPECT_EQ(write_scene.back(), "none");
    EXPECT_EQ(write_scene.front(), "action");
    EXPECT_EQ(outline_item["properties"]["scene_type"]["enum"].front(), "none");
    EXPECT_EQ(outline_item["properties"]["action"]["enum"],
              json({"add_chapter", "update_chapter", "remove_chapter", "reorder_chapter", "add_scene",
                    "update_scene", "move_scene", "remove_scene"}));
    std::vector<std::string> memory_keys;
    // A json object iterates in key order, so this list is alphabetical and says nothing about the
    // order of declaration; the arrays checked around it do keep theirs.
    for (const auto& [key, value] : memory_item["properties"].items()) memory_keys.push_back(key);
    EXPECT_EQ(memory_keys, (std::vector<std::string>{"action", "category", "content", "match_text"}));
    EXPECT_EQ(memory_item["required"], json({"action", "content"}));
}

}  // namespace
}  // namespace pagora::tools
