/*
 * Supplies the checks that hold a tool's JSON schema against its table row. declared_names turns
 * the row into expected names, which expect_object_schema compares with a schema's properties and
 * required list; expect_property_schema then judges a single property. The checks are meant to be
 * called from the outside in, and a fatal failure ends just the helper it occurs in, so callers
 * must test for a key before they descend.
 */
#include "tools/tool_schema_fixture.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tools/tool_catalogue_fixture.h"
#include "tools/tool_tables.h"

namespace pagora::tools::testing {

using nlohmann::json;

Declared declared_names(const std::string& tool) {
    if (const ToolRow* row = find_tool_row(tool)) {
        Declared declared;
        // The sequence returned here becomes the declared order that "required" is later measured
        // against.
        for (const ArgumentRow& argument : all_arguments(*row)) {
            declared.arguments.emplace_back(argument.name);
            for (const FieldRow& field : argument.fields) {
                declared.fields[std::string(argument.name)].emplace_back(field.name);
            }
        }
        return declared;
    }
    // Not fatal: the caller receives empty lists, against which a schema with properties fails
    // again.
    ADD_FAILURE() << "no table row for " << tool;
    return {};
}

std::set<std::string> keys_of(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

void expect_no_scalars_but_strings(const json& value, const std::string& where) {
    if (value.is_object() || value.is_array()) {
        // Descends through arrays as well, where the key is the position, and extends the path so
        // that a failure names the exact place.
        for (const auto& [key, member] : value.items()) expect_no_scalars_but_strings(member, where + "/" + key);
    } else {
        EXPECT_TRUE(value.is_string()) << where << " holds " << value.dump();
    }
}

void expect_object_schema(const json& schema, const std::vector<std::string>& declared, bool allow_empty_required,
                          const std::string& where) {
    ASSERT_TRUE(schema.is_object()) << where;
    EXPECT_EQ(keys_of(schema), (std::set<std::string>{"properties", "required", "type"})) << where;
    // A missing "type" compares as null and fails without throwing.
    EXPECT_EQ(schema.value("type", json()), "object") << where;
    ASSERT_TRUE(schema.contains("properties") && schema["properties"].is_object()) << where;
    // contains() guards the lookup behind it, which is undefined for a key missing from a const
    // object.
    ASSERT_TRUE(schema.contains("required") && schema["required"].is_array()) << where;
    EXPECT_FALSE(schema["properties"].empty()) << where;
    EXPECT_TRUE(allow_empty_required || !schema["required"].empty()) << where;

    std::set<std::string> properties = keys_of(schema["properties"]);
    EXPECT_EQ(properties, std::set<std::string>(declared.begin(), declared.end())) << where;
    std::size_t next_declared = 0;
    for (const json& name : schema["required"]) {
        ASSERT_TRUE(name.is_string()) << where;
        // The start only moves forward, which enforces declared order and no repeats: with x, y
        // declared, a second x is sought from position 1 and not found.
        auto found = std::find(declared.begin() + next_declared, declared.end(), name.get<std::string>());
        EXPECT_NE(found, declared.end()) << where << ": " << name << " undeclared, twice or out of order";
        if (found != declared.end()) next_declared = static_cast<std::size_t>(found - declared.begin()) + 1;
    }
    for (const std::string& name : properties) EXPECT_TRUE(is_snake_name(name)) << where << "/" << name;
}

void expect_property_schema(const json& schema, const std::set<std::string>& types, const std::string& where) {
    ASSERT_TRUE(schema.is_object()) << where;
    ASSERT_TRUE(schema.contains("type") && schema["type"].is_string()) << where;
    std::string type = schema["type"];
    // Not fatal, so a property of a forbidden type still has its description and keys checked.
    EXPECT_TRUE(types.contains(type)) << where << ": type " << type;
    ASSERT_TRUE(schema.contains("description") && schema["description"].is_string()) << where;
    EXPECT_FALSE(schema["description"].get<std::string>().empty()) << where;
    std::set<std::string> allowed_keys = {"type", "description"};
    if (type == "string") allowed_keys.insert("enum");
    if (type == "array") allowed_keys.insert("items");
    std::set<std::string> keys = keys_of(schema);
    // Rejects keywords outside the set built above, which depends on the type: "enum" for strings,
    // "items" for arrays.
    EXPECT_TRUE(std::includes(allowed_keys.begin(), allowed_keys.end(), keys.begin(), keys.end()))
        << where << ": " << schema.dump();
    // Works both ways: an array without "items" fails, and so does another type that has it.
    EXPECT_EQ(schema.contains("items"), type == "array") << where;
    if (schema.contains("enum")) {
        const json& values = schema["enum"];
        ASSERT_TRUE(values.is_array() && !values.empty()) << where;
        std::set<std::string> distinct;
        for (const json& value : values) {
            ASSERT_TRUE(value.is_string()) << where;
            distinct.insert(value.get<std::string>());
        }
        // Repeated values collapse in the set, which makes it smaller than the array.
        EXPECT_EQ(distinct.size(), values.size()) << where << ": a value twice";
    }
}

}  // namespace pagora::tools::testing
