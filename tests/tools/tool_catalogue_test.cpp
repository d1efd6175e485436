/*
 * Tests the whole tool catalogue from the builders to the dev_tool_catalogue command's answer.
 * catalogue() pairs each builder with the names it must yield; joined_catalogue and tool_named
 * call the builders anew, so a test may change what it receives. The golden test compares the
 * command's text with a stored file, further tests pin sizes, orders and serialised text, and a
 * walk over all tools compares each schema with the table row it is declared in. The helpers
 * record failures through the test framework and return, so their callers carry on afterwards.
 */
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "support/command_calls.h"
#include "tools/tool_definitions.h"
#include "tools/tool_tables.h"

using pagora::app::register_all_commands;
using pagora::providers::ToolDefinition;

namespace pagora::tools {
namespace {

using nlohmann::json;
using Builder = std::function<std::vector<ToolDefinition>()>;

// Ties a builder to its expected result. The names are written by hand and not taken from the
// builder, which is what makes the comparison with its output a test.
struct Group {
    // Printed in failure messages, since a std::function cannot tell which function it holds.
    const char* builder;
    Builder build;
    std::vector<std::string> names;  ///< the group in list order
};

/// The catalogue in the order the chat pipeline offers it.
const std::vector<Group>& catalogue() {
    // Built on the first call and shared by later ones. The tools themselves are not stored, only
    // the functions that make them. The groups hold 6, 24, 3 and 1 names, which gives the 34 lines
    // the golden test expects; a new tool changes both places.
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

std::vector<ToolDefinition> joined_catalogue() {
    std::vector<ToolDefinition> tools;
    for (const Group& group : catalogue()) {
        // The loop keeps the returned vector alive until it ends, so its elements can be moved out
        // instead of copied.
        for (ToolDefinition& tool : group.build()) tools.push_back(std::move(tool));
    }
    return tools;
}

// Builds the whole catalogue for each lookup and returns a copy of the first match, so the result
// stays valid after the list is gone and may be edited freely.
ToolDefinition tool_named(const std::string& name) {
    for (ToolDefinition& tool : joined_catalogue()) {
        if (tool.name == name) return tool;
    }
    // Records the failure without stopping the test; the caller goes on with an empty tool, and
    // its own checks may then fail as well.
    ADD_FAILURE() << "no tool " << name;
    return {};
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops the newline and yields no extra line after a final one: "a\nb\n" and "a\nb"
    // both give two lines. An empty line in the middle is kept.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string read_fixture(const std::string& name) {
    // Binary mode keeps line endings as stored; text mode on Windows would turn "\r\n" into "\n"
    // and hide a difference from the byte comparison.
    std::ifstream in(std::string(PAGORA_TEST_FIXTURES) + "/" + name, std::ios::binary);
    // A file that cannot be opened is reported by name, and the function then returns an empty
    // string.
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(ToolCatalogue, DevSeamAnswersTheGoldenCatalogueByteForByte) {
#ifndef PAGORA_TEST_COMMANDS
    // Returns from the test at run time; the statements below are still compiled in such a build.
    GTEST_SKIP() << "built without the dev_ commands";
#endif
    pagora::testing::CommandCalls calls;
    register_all_commands(calls.registry);
    // The namespace is written out because plain json means the nlohmann type here.
    pagora::json::Json answer = calls.ok("dev_tool_catalogue");
    ASSERT_TRUE(answer.is_string()) << answer.dump();
    const std::string output = answer.get<std::string>();
    const std::string golden = read_fixture("tools/tool_catalogue.jsonl");

    // Must stop the test on an empty answer, since the next check calls back().
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    std::vector<std::string> output_lines = split_lines(output);
    std::vector<std::string> golden_lines = split_lines(golden);
    ASSERT_EQ(output_lines.size(), 34u);
    // Fatal as well, because the loop indexes both vectors with the same counter.
    ASSERT_EQ(output_lines.size(), golden_lines.size());
    for (std::size_t index = 0; index < output_lines.size(); ++index) {
        EXPECT_EQ(output_lines[index], golden_lines[index]) << "line " << index + 1;
    }
    // Catches what splitting hides, such as a final newline present in one text and missing in the
    // other. Comparing inside EXPECT_TRUE keeps both full texts out of the failure message.
    EXPECT_TRUE(output == golden) << "the output differs from the golden file";

    std::vector<std::string> expected_names;
    for (const Group& group : catalogue()) {
        // Appending group after group gives the same order as joined_catalogue, so the command's
        // answer is tested for group order too.
        expected_names.insert(expected_names.end(), group.names.begin(), group.names.end());
    }
    std::vector<std::string> names;
    for (const std::string& line : output_lines) {
        // Requires "name" to be the first key as text; after parsing, the order of keys in the
        // line could no longer be seen.
        EXPECT_EQ(line.rfind(R"({"name":")", 0), 0u) << line.substr(0, 40);
        names.push_back(json::parse(line).at("name").get<std::string>());
    }
    EXPECT_EQ(names, expected_names);
    // Needed beside the comparison above, which a name doubled in both lists would pass.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name twice";
}

TEST(ToolCatalogue, EachBuilderAnswersItsGroupInOrder) {
    for (const Group& group : catalogue()) {
        std::vector<std::string> names;
        for (const ToolDefinition& tool : group.build()) names.push_back(tool.name);
        // Vector equality covers names, count and order at once, so an additional, missing or
        // moved tool fails here under its builder's name.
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
        // Counts bytes, not characters: a character outside ASCII, like the multiplication sign
        // looked for below, adds two or more.
        EXPECT_EQ(description.size(), c.bytes) << c.tool;
        // Counts separators and adds one, so 16 newlines in the outline description make its 17
        // lines and a text without any is 1 line.
        EXPECT_EQ(static_cast<std::size_t>(std::count(description.begin(), description.end(), '\n')) + 1, c.lines)
            << c.tool;
    }
    // Two newlines in a row would be an empty line, which this description must not have.
    EXPECT_EQ(tool_named("manage_memories").description.find("\n\n"), std::string::npos);
    std::string outline = tool_named("manage_outline").description;
    EXPECT_NE(outline.find("3 \xC3\x97 add_scene"), std::string::npos) << "the multiplication sign";
}

TEST(ToolCatalogue, ReadEntitySerialisesSortedWithArraysInGivenOrder) {
    EXPECT_EQ(tool_named("read_entity").parameters.dump(),
              R"j({"properties":{"entity_type":{"description":"Type of entity to look up",)j"
              R"j("enum":["character","location","item"],"type":"string"},)j"
              R"j("fields":{"description":"Optional — specific fields to return. If omitted, returns all )j"
              R"j(non-empty fields. Character fields: role, description, appearance, personality, speaking_style, )j"
              R"j(backstory, goals (motivations & beliefs), strengths, weaknesses, arc_notes, relationships. )j"
              R"j(Location fields: location_type, description, mood, sensory, history. Item fields: item_type, )j"
              R"j(description, provenance, significance, requires_resolution.","items":{"type":"string"},)j"
              R"j("type":"array"},"name":{"description":"Entity name (case-insensitive)","type":"string"}},)j"
              R"j("required":["name","entity_type"],"type":"object"})j");
}

TEST(ToolCatalogue, EmptyRequiredListsStayPresent) {
    for (const char* name : {"read_outline", "read_world_building", "read_story_bible", "create_scene"}) {
        std::string schema = tool_named(name).parameters.dump();
        // The key has to be there with an empty array; leaving it out for a tool with no mandatory
        // argument fails this search.
        EXPECT_NE(schema.find(R"("required":[])"), std::string::npos) << name << ": " << schema;
    }
}

TEST(ToolCatalogue, EnumsAndItemPropertiesKeepTheirOrders) {
    json write_scene = tool_named("write_scene").parameters["properties"]["scene_type"]["enum"];
    // Copies the element schema out of a temporary tool, so the value outlives the statement. The
    // list element describes one operation, and its properties are one level below "items".
    json outline_item = tool_named("manage_outline").parameters["properties"]["operations"]["items"];
    json memory_item = tool_named("manage_memories").parameters["properties"]["actions"]["items"];
    EXPECT_EQ(write_scene.back(), "none");
    EXPECT_EQ(write_scene.front(), "action");
    // This enumeration starts with "none", while the one of write_scene above ends with it; the
    // two orders are separate and must not be merged.
    EXPECT_EQ(outline_item["properties"]["scene_type"]["enum"].front(), "none");
    EXPECT_EQ(outline_item["properties"]["action"]["enum"],
              json({"add_chapter", "update_chapter", "remove_chapter", "reorder_chapter", "add_scene",
                    "update_scene", "move_scene", "remove_scene"}));
    std::vector<std::string> memory_keys;
    // Object members come out in alphabetical order whatever order they were added in, so this
    // checks the set of keys, not their declaration order.
    for (const auto& [key, value] : memory_item["properties"].items()) memory_keys.push_back(key);
    EXPECT_EQ(memory_keys, (std::vector<std::string>{"action", "category", "content", "match_text"}));
    EXPECT_EQ(memory_item["required"], json({"action", "content"}));
}

// --- the schema rules, walked over every tool --------------------------------------------------------

/// The declared argument (or element field) names of a tool, from its table row.
struct Declared {
    // Kept in row order, because expect_object_schema tests the order of "required" against it.
    std::vector<std::string> arguments;
    std::map<std::string, std::vector<std::string>> fields;  ///< by list-of-objects argument
};

// Gives the schema walk a source of names apart from the built JSON. An argument without fields
// gets no entry in the map. An unknown tool records a failure and yields no names, so the property
// comparison that follows fails too.
Declared declared_names(const std::string& tool) {
    if (const ToolRow* row = find_tool_row(tool)) {
        Declared declared;
        for (const ArgumentRow& argument : row->arguments) {
            declared.arguments.emplace_back(argument.name);
            for (const FieldRow& field : argument.fields) {
                declared.fields[std::string(argument.name)].emplace_back(field.name);
            }
        }
        return declared;
    }
    ADD_FAILURE() << "no table row for " << tool;
    return {};
}

// Returns a sorted set, which allows direct comparison and the subset test in
// expect_property_schema. The callers check for an object first, since an array would give its
// indexes as keys.
std::set<std::string> keys_of(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

/// Every value under `value` is a string, an array or an object.
void expect_no_scalars_but_strings(const json& value, const std::string& where) {
    if (value.is_object() || value.is_array()) {
        // For an array the key is the index as text, so a failure reads like
        // "read_entity/required/0". An empty array or object passes without a check.
        for (const auto& [key, member] : value.items()) expect_no_scalars_but_strings(member, where + "/" + key);
    } else {
        // Numbers, booleans and null all fail here, whatever key they stand under.
        EXPECT_TRUE(value.is_string()) << where << " holds " << value.dump();
    }
}

bool is_snake_name(const std::string& name) {
    // Compiled once and kept for later calls. The whole name has to match: "read_entity" passes,
    // while "", "_read", "read__entity" and "read2" do not.
    static const std::regex pattern("[a-z]+(_[a-z]+)*");
    return std::regex_match(name, pattern);
}

/// "required" names declared properties, each once, in declared order; nothing is missing around it.
void expect_object_schema(const json& schema, const std::vector<std::string>& declared, bool allow_empty_required,
                          const std::string& where) {
    // A fatal check returns from this function alone, so the lines below may rely on it but the
    // caller may not.
    ASSERT_TRUE(schema.is_object()) << where;
    // An exact comparison: an additional keyword fails just as a missing one does.
    EXPECT_EQ(keys_of(schema), (std::set<std::string>{"properties", "required", "type"})) << where;
    // The null default turns a missing "type" into a failed comparison instead of an exception.
    EXPECT_EQ(schema.value("type", json()), "object") << where;
    // The order inside the condition matters: looking up a missing key in a const json is
    // undefined, so contains() has to come first.
    ASSERT_TRUE(schema.contains("properties") && schema["properties"].is_object()) << where;
    ASSERT_TRUE(schema.contains("required") && schema["required"].is_array()) << where;
    EXPECT_FALSE(schema["properties"].empty()) << where;
    // Tools may have optional arguments alone, but the callers pass false for list elements, which
    // must require at least one field.
    EXPECT_TRUE(allow_empty_required || !schema["required"].empty()) << where;

    std::set<std::string> properties = keys_of(schema["properties"]);
    // Compares as sets, since the JSON object has lost the declared order; order is tested through
    // "required" below.
    EXPECT_EQ(properties, std::set<std::string>(declared.begin(), declared.end())) << where;
    std::size_t next_declared = 0;
    for (const json& name : schema["required"]) {
        ASSERT_TRUE(name.is_string()) << where;
        // Searches from just behind the last match, so one pass finds unknown, repeated and
        // misplaced names. With a, b, c declared and a, c required, the start moves from 0 to 1 to
        // 3. With c, a required, the start is 3 after c, the range is empty and a fails.
        auto found = std::find(declared.begin() + next_declared, declared.end(), name.get<std::string>());
        EXPECT_NE(found, declared.end()) << where << ": " << name << " undeclared, twice or out of order";
        // After a miss the start stays where it was, so the remaining names are still checked.
        if (found != declared.end()) next_declared = static_cast<std::size_t>(found - declared.begin()) + 1;
    }
    for (const std::string& name : properties) EXPECT_TRUE(is_snake_name(name)) << where << "/" << name;
}

/// "type" and "description" always; "enum" only on strings; "items" exactly on arrays.
void expect_property_schema(const json& schema, const std::set<std::string>& types, const std::string& where) {
    ASSERT_TRUE(schema.is_object()) << where;
    ASSERT_TRUE(schema.contains("type") && schema["type"].is_string()) << where;
    std::string type = schema["type"];
    // The caller chooses the permitted types: list elements may have string and integer fields, so
    // lists do not nest further.
    EXPECT_TRUE(types.contains(type)) << where << ": type " << type;
    ASSERT_TRUE(schema.contains("description") && schema["description"].is_string()) << where;
    EXPECT_FALSE(schema["description"].get<std::string>().empty()) << where;
    std::set<std::string> allowed_keys = {"type", "description"};
    if (type == "string") allowed_keys.insert("enum");
    if (type == "array") allowed_keys.insert("items");
    std::set<std::string> keys = keys_of(schema);
    // Both sets are sorted, as includes() demands. It asks whether the keys are a subset of the
    // allowed ones: an integer with "enum" fails, a string without it passes.
    EXPECT_TRUE(std::includes(allowed_keys.begin(), allowed_keys.end(), keys.begin(), keys.end()))
        << where << ": " << schema.dump();
    // The subset test merely permits "items" on an array; this line makes it mandatory there.
    EXPECT_EQ(schema.contains("items"), type == "array") << where;
    if (schema.contains("enum")) {
        const json& values = schema["enum"];
        ASSERT_TRUE(values.is_array() && !values.empty()) << where;
        std::set<std::string> distinct;
        for (const json& value : values) {
            ASSERT_TRUE(value.is_string()) << where;
            distinct.insert(value.get<std::string>());
        }
        // The set drops repeats, so a smaller size means a repeated value: "a", "b", "a" leaves 2
        // of 3.
        EXPECT_EQ(distinct.size(), values.size()) << where << ": a value twice";
    }
}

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
        // Needed because the helper above may have failed and returned; the loop would otherwise
        // look up a missing key in a const object.
        if (!tool.parameters.contains("properties")) continue;
        // Every member of "properties" is an argument, whatever its name ("type", "description", "items").
        for (const auto& [name, schema] : tool.parameters["properties"].items()) {
            std::string where = tool.name + "/" + name;
            expect_property_schema(schema, argument_types, where);
            if (!schema.contains("items")) continue;
            const json& items = schema["items"];
            // Equal to exactly this object means a list of plain strings, which has no fields to
            // compare.
            if (items == json{{"type", "string"}}) continue;
            // Looking up an argument without declared fields inserts an empty list, so an element
            // object that the table does not know fails on its names.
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
        // A tool's own argument called "type" or "items" sits inside "properties" and is looked up
        // there like the rest, apart from the keyword of that name one level up.
        json properties = tool_named(c.tool).parameters["properties"];
        ASSERT_TRUE(properties.contains(c.argument)) << c.tool;
        EXPECT_EQ(properties[c.argument]["type"], c.type) << c.tool;
    }
}

TEST(ToolCatalogue, EveryCallBuildsAFreshList) {
    for (const Group& group : catalogue()) {
        SCOPED_TRACE(group.builder);
        std::vector<ToolDefinition> first = group.build();
        // The copy has to precede the edits, which touch the name, the text, the nested JSON and
        // the length of the list.
        const std::vector<ToolDefinition> untouched = first;
        first.front().name = "changed";
        first.front().description.clear();
        first.front().parameters["properties"].clear();
        first.front().parameters["required"].push_back("extra");
        // In the outline group the edited tool is also the last one, so the list is empty
        // afterwards.
        first.pop_back();

        std::vector<ToolDefinition> second = group.build();
        EXPECT_EQ(second, untouched);
        // Holds when the builder reserves its exact size; growth by doubling would end at 32
        // places for the 24 write tools.
        EXPECT_EQ(second.capacity(), second.size());
    }
}

}  // namespace
}  // namespace pagora::tools
