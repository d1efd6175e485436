/*
 * Pins the tool catalogue offered to the model, once as a whole against a golden file and once by
 * its single rules: required lists, integer and string types, member order and certain words. Both
 * tests build the catalogue directly, so no server or settings are needed. After a wanted change
 * the golden file can be rewritten by running with PAGORA_REGENERATE_GOLDEN set.
 */
#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "brainstorm/brainstorm_tools.h"
#include "brainstorm_texts.h"
#include "json/record_fwd.h"

using pagora::providers::ToolDefinition;

namespace pagora::brainstorm {
namespace {

using nlohmann::json;
using testing::read_fixture;

/// The catalogue as the golden file holds it: one compact JSON line per tool.
std::string catalogue_lines() {
    std::string out;
    for (const ToolDefinition& tool : build_brainstorm_tools()) {
        pagora::json::Json line = {{"name", tool.name},
                                       {"description", tool.description},
                                       {"parameters", pagora::json::Json(tool.parameters)}};
        out += line.dump() + "\n";
    }
    return out;
}

TEST(BrainstormTools, TheCatalogueMatchesItsGoldenFile) {
    const std::string output = catalogue_lines();
    const std::string path = "brainstorm/brainstorm_tools.jsonl";
    // Being set is enough, whatever the value. The file is rewritten before the comparison, so
    // such a run compares the output with itself.
    if (std::getenv("PAGORA_REGENERATE_GOLDEN")) {
        // The unnamed stream is closed at the end of this statement, so the read below sees the
        // full text.
        std::ofstream(std::string(PAGORA_TEST_FIXTURES) + "/" + path, std::ios::binary) << output;
    }
    EXPECT_EQ(output, read_fixture(path));
    // Two builds must agree, so the catalogue may not depend on state left by an earlier one.
    EXPECT_EQ(build_brainstorm_tools(), build_brainstorm_tools());
}

TEST(BrainstormTools, RequiredListsAndTypesAreAsDeclared) {
    std::vector<ToolDefinition> tools = build_brainstorm_tools();
    ASSERT_EQ(tools.size(), 2u);
    // Both references point into tools, which therefore has to stay unchanged to the end of the
    // test.
    const json& concept_schema = tools[0].parameters;
    const json& ready = tools[1].parameters;
    EXPECT_EQ(tools[0].name, "update_book_concept");
    EXPECT_EQ(tools[1].name, "ready_to_create");
    // No field of the concept is compulsory, so the model can send just what it has learned so
    // far.
    EXPECT_FALSE(concept_schema.contains("required"));
    EXPECT_EQ(concept_schema["properties"].size(), 19u);
    EXPECT_EQ(ready["properties"].size(), 9u);
    EXPECT_EQ(ready["required"],
              json::array({"suggested_title", "chapter_count", "summary", "characters", "chapters"}));
    const json& properties = concept_schema["properties"];
    EXPECT_EQ(properties["characters"]["items"]["required"], json::array({"name", "role"}));
    EXPECT_EQ(properties["items"]["items"]["required"], json::array({"name", "item_type", "description"}));
    EXPECT_EQ(properties["locations"]["items"]["required"], json::array({"name", "location_type"}));
    EXPECT_EQ(ready["properties"]["relationships"]["items"]["required"],
              json::array({"character_a", "character_b", "type", "label"}));
    for (const json* integer : {&properties["book_count"], &properties["estimated_chapters"],
                                &ready["properties"]["chapter_count"]}) {
        EXPECT_EQ((*integer)["type"], "integer");
    }
    for (const char* list : {"tone", "themes", "key_plot_points", "inspirations"}) {
        EXPECT_EQ(properties[list]["items"], json::object({{"type", "string"}})) << list;
    }
    // Written out, members come in byte order whatever the order of declaration.
    EXPECT_EQ(ready["properties"]["relationships"]["items"].dump().rfind("{\"properties\":{\"character_a\":", 0), 0u);
    const std::string ready_text = ready.dump();
    const std::string ready_tail =
        R"(},"required":["suggested_title","chapter_count","summary","characters","chapters"],"type":"object"})";
    EXPECT_EQ(ready_text.rfind("{\"properties\":", 0), 0u);
    // Sorted members put "required" and "type" after "properties", so the schema's end is known in
    // full.
    EXPECT_EQ(ready_text.substr(ready_text.size() - ready_tail.size()), ready_tail);

    std::string all = catalogue_lines();
    std::size_t texts_with_dash = 0;
    // A std::function, because the lambda calls itself by name to walk nested schemas.
    std::function<void(const json&)> visit = [&](const json& value) {
        if (!value.is_object() && !value.is_array()) return;
        for (const auto& member : value.items()) {
            // Counts a description only when it is a string. A property that is itself called
            // "description", as in the items schema, holds an object and is walked into instead.
            if (value.is_object() && member.key() == "description" && member.value().is_string()) {
                if (member.value().get<std::string>().find("—") != std::string::npos) ++texts_with_dash;
            } else {
                visit(member.value());
            }
        }
    };
    for (const ToolDefinition& tool : tools) {
        if (tool.description.find("—") != std::string::npos) ++texts_with_dash;
        visit(tool.parameters);
    }
    // Covers the tools' own descriptions and those nested in their parameters; a dash replaced by
    // a hyphen lowers the count.
    EXPECT_EQ(texts_with_dash, 8u);
    // These three words pin exact spellings in the catalogue text.
    EXPECT_NE(all.find("heros-journey"), std::string::npos);
    EXPECT_NE(all.find("sceptical"), std::string::npos);
    EXPECT_NE(all.find("signalled"), std::string::npos);
}

}  // namespace
}  // namespace pagora::brainstorm
