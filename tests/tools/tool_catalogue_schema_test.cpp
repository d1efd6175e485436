/*
 * Walks the joined catalogue and applies the shared schema checks to each tool, using the names
 * declared in its table row as the expected properties. The walk goes from the tool's own
 * parameters to each argument and, for lists of objects, on to the fields of the element. Two
 * further tests pin arguments whose names are also schema keywords, and prove that editing one
 * built list leaves the next one unchanged.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tool_catalogue_fixture.h"
#include "tools/tool_schema_fixture.h"

namespace pagora::tools {
namespace {

using nlohmann::json;
using testing::catalogue;
using testing::Declared;
using testing::declared_names;
using testing::expect_no_scalars_but_strings;
using testing::expect_object_schema;
using testing::expect_property_schema;
using testing::Group;
using testing::is_snake_name;
using testing::joined_catalogue;
using testing::tool_named;

TEST(ToolCatalogue, EverySchemaFollowsTheCatalogueRules) {
    const std::set<std::string> argument_types = {"string", "integer", "boolean", "array"};
    const std::set<std::string> field_types = {"string", "integer"};
    for (const ToolDefinition& tool : joined_catalogue()) {
        SCOPED_TRACE(tool.name);
        EXPECT_TRUE(is_snake_name(tool.name));
        EXPECT_FALSE(tool.description.empty());
        EXPECT_NE(tool.description.front(), '\n');
        EXPECT_NE(tool.description.back(), '\n');
        EXPECT_EQ(tool.description.find("\n\n\n"), std::string::npos);
        expect_no_scalars_but_strings(tool.parameters, tool.name);

        Declared declared = declared_names(tool.name);
        expect_object_schema(tool.parameters, declared.arguments, true, tool.name);
        // A fatal check inside a helper leaves just that helper, so this loop goes on after a
        // failure. The guard keeps the const lookup below from reading a missing key, which is
        // undefined.
        if (!tool.parameters.contains("properties")) continue;
        // Every member of "properties" is an argument, whatever its name ("type", "description", "items").
        for (const auto& [name, schema] : tool.parameters["properties"].items()) {
            std::string where = tool.name + "/" + name;
            expect_property_schema(schema, argument_types, where);
            if (!schema.contains("items")) continue;
            const json& items = schema["items"];
            // A list of plain strings has no element object to check, so the walk stops here.
            if (items == json{{"type", "string"}}) continue;
            // The map lookup yields an empty list for an argument without declared fields, which
            // makes an unexpected element object fail the name comparison.
            expect_object_schema(items, declared.fields[name], false, where + "/items");
            if (!items.contains("properties")) continue;
            for (const auto& [field, field_schema] : items["properties"].items()) {
                expect_property_schema(field_schema, field_types, where + "/items/" + field);
            }
        }
    }
}

TEST(ToolCatalogue, KeywordNamedArgumentsAreOrdinaryArguments) {
    struct Case {
        const char* tool;
        const char* argument;
        const char* type;
    };
    const Case cases[] = {
        {"create_relationship", "type", "string"},
        {"create_character", "description", "string"},
        {"write_scene", "items", "array"},
        {"link_entities_to_scene", "items", "array"},
    };
    for (const Case& c : cases) {
        json properties = tool_named(c.tool).parameters["properties"];
        ASSERT_TRUE(properties.contains(c.argument)) << c.tool;
        EXPECT_EQ(properties[c.argument]["type"], c.type) << c.tool;
    }
}

TEST(ToolCatalogue, EveryCallBuildsAFreshList) {
    for (const Group& group : catalogue()) {
        SCOPED_TRACE(group.builder);
        std::vector<ToolDefinition> first = group.build();
        // Copied before the edits below, so it keeps the list as it was built.
        const std::vector<ToolDefinition> untouched = first;
        first.front().name = "changed";
        first.front().description.clear();
        first.front().parameters["properties"].clear();
        first.front().parameters["required"].push_back("extra");
        first.pop_back();

        std::vector<ToolDefinition> second = group.build();
        EXPECT_EQ(second, untouched);
        // The list must be allocated at its exact size: doubling from 1 would leave room for 8 in
        // a list of six.
        EXPECT_EQ(second.capacity(), second.size());
    }
}

}  // namespace
}  // namespace pagora::tools
