/*
 * Checks the helpers that read typed values out of JSON arguments, clean error text, map role
 * words, find chapters and scenes, and pick the fields a patch may edit. Each test feeds a table
 * of inputs to one group of helpers and works only on values built in memory. The common thread is
 * strictness about JSON kinds alongside leniency about wording.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/chapter_resolution.h"
#include "tools/tool_arguments.h"

using pagora::db::Character;
using pagora::db::Item;
using pagora::db::Location;
using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

// A value of another kind is never converted: the number 5 gives empty text, not "5". Strings come
// back untouched, including the spaces around Mara.
TEST(ToolArguments, TextOnlyFromJsonStrings) {
    const JsonValue arguments = {{"name", "  Mara "}, {"empty", ""}, {"number", 5}, {"list", {"a"}},
                                 {"object", {{"a", "b"}}}, {"null", nullptr}, {"flag", true}};
    const std::pair<const char*, const char*> cases[] = {
        {"name", "  Mara "}, {"empty", ""}, {"number", ""}, {"list", ""},
        {"object", ""},      {"null", ""},  {"flag", ""},   {"absent", ""},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(tools::string_arg(arguments, key), text) << key;
    // Arguments that aren't an object have no keys, so an array or string containing "name" still
    // gives empty text.
    EXPECT_EQ(tools::string_arg(JsonValue::array({"name"}), "name"), "");
    EXPECT_EQ(tools::string_arg(JsonValue("name"), "name"), "");
    // The fallback replaces empty text as well as values of the wrong kind.
    EXPECT_EQ(tools::string_arg_or(arguments, "empty", "general"), "general");
    EXPECT_EQ(tools::string_arg_or(arguments, "number", "general"), "general");
    EXPECT_EQ(tools::string_arg_or(arguments, "name", "general"), "  Mara ");
    // Unlike string_arg, this keeps an empty string apart from something that isn't a string: the
    // first is an optional holding "", the second is nullopt.
    EXPECT_EQ(tools::json_string_text(JsonValue("role")), std::optional<std::string>("role"));
    EXPECT_EQ(tools::json_string_text(JsonValue("")), std::optional<std::string>(""));
    EXPECT_EQ(tools::json_string_text(JsonValue(3)), std::nullopt);
    EXPECT_EQ(tools::json_string_text(JsonValue(nullptr)), std::nullopt);
}

// A float, numeric text and a boolean all read as 0. That is also the answer for an absent key, so
// a caller can't tell a real 0 from a missing number.
TEST(ToolArguments, IntegersAndBooleansOnlyFromTheirJsonKinds) {
    // "max" is the largest signed 64-bit value and "too_big" is one more, which JSON holds as
    // unsigned. A plain cast would wrap it to a negative number, so it is read as 0.
    const JsonValue arguments = {{"two", 2},      {"float", 2.0},   {"text", "2"},
                                 {"negative", -4}, {"max", 9223372036854775807ll},
                                 {"too_big", 9223372036854775808ull}, {"yes", true}, {"no", false}};
    const std::pair<const char*, std::int64_t> integers[] = {
        {"two", 2}, {"float", 0}, {"text", 0}, {"negative", -4}, {"max", 9223372036854775807ll},
        {"too_big", 0}, {"yes", 0}, {"absent", 0},
    };
    for (const auto& [key, value] : integers) EXPECT_EQ(tools::integer_arg(arguments, key), value) << key;
    // The optional keeps an explicit false apart from an absent or non-boolean value, which
    // integer_arg can't do for 0.
    EXPECT_EQ(tools::bool_arg(arguments, "yes"), std::optional<bool>(true));
    EXPECT_EQ(tools::bool_arg(arguments, "no"), std::optional<bool>(false));
    EXPECT_EQ(tools::bool_arg(arguments, "two"), std::nullopt);
    EXPECT_EQ(tools::bool_arg(arguments, "text"), std::nullopt);
    EXPECT_EQ(tools::bool_arg(nullptr, "yes"), std::nullopt);
}

// The prefixes come off in a fixed order, "Database error: " and then "Invalid project: ", each at
// most once. Ids are removed next to them, and white space at the ends goes last, including
// Unicode spaces.
TEST(CleanErrorForModel, StripsPrefixesIdsAndWhiteSpace) {
    // The third case loses both prefixes. In the fourth they stand the other way round, so only
    // "Invalid project: " goes. Removing an id from the middle leaves the spaces on both sides,
    // hence "Scene  gone". Ids with capital letters are kept, and a message made only of prefix
    // and id ends up empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Database error: no such row (id: 42)", "no such row"},
        {"Invalid project: Scene not found", "Scene not found"},
        {"Database error: Invalid project: UNIQUE constraint failed", "UNIQUE constraint failed"},
        {"Invalid project: Database error: disk full", "Database error: disk full"},
        {"Database error: Database error: twice", "Database error: twice"},
        {"Cannot delete the last scene in a chapter (id:  3f2a-9c)", "Cannot delete the last scene in a chapter"},
        {"Scene 123e4567-e89b-12d3-a456-426614174000 gone", "Scene  gone"},
        {"Scene 123E4567-E89B-12D3-A456-426614174000 gone (id: ABC)", "Scene 123E4567-E89B-12D3-A456-426614174000 gone (id: ABC)"},
        {"\u00a0\u2003 Character 'Mara' not found \u3000\n", "Character 'Mara' not found"},
        {"Database error: (id: 1)", ""},
    };
    for (const auto& [error, message] : cases) {
        tools::ToolResult result = tools::clean_error_for_model("update_scene", error);
        EXPECT_EQ(result.message, message) << error;
        EXPECT_EQ(result.tool_name, "update_scene");
        // The result must be a failure with every optional part unset. The parts are joined in one
        // check, so a failure here doesn't say which was set.
        EXPECT_FALSE(result.success || result.entity_type || result.entity_id || result.entity_name || result.data);
    }
}

// Case is ignored and a canonical word at the start is enough, as in "protagonists". Otherwise
// keywords decide: "co-lead" becomes protagonist. Text that matches neither falls back to
// supporting, as do empty text and " protagonist", whose leading space defeats the prefix.
TEST(NormaliseRole, CanonicalPrefixThenKeywords) {
    const std::pair<const char*, const char*> cases[] = {
        {"Protagonist", "protagonist"}, {"protagonists", "protagonist"}, {"Hero", "protagonist"},
        {"Main character", "protagonist"}, {"co-lead", "protagonist"},   {"ANTAGONIST", "antagonist"},
        {"Villainess", "antagonist"},   {"foil", "foil"},                {"supporting cast", "supporting"},
        {"minor character", "minor"},    {"mentioned only", "mentioned"}, {"Mentor", "supporting"},
        {"", "supporting"},             {" protagonist", "supporting"}, {"friend", "supporting"},
    };
    for (const auto& [role, canonical] : cases) EXPECT_EQ(tools::normalise_role(role), canonical) << role;
}

// Sets only the members that resolution is tested on. No sort order is given, so the position in
// the vector serves as chapter order.
workspace::Chapter chapter(std::string id, std::string book, std::string name, std::string type = "regular") {
    workspace::Chapter out;
    out.id = std::move(id);
    out.book_id = std::move(book);
    out.name = std::move(name);
    out.chapter_type = std::move(type);
    return out;
}

// Tries a number or number word first, counted within the current book, and then the name, which
// may match in another book.
TEST(ResolveChapter, NumbersWordsFrontMatterAndNames) {
    // The front matter page comes first on purpose: "1" must give c1, so that page can't be
    // counted. o1 is the one chapter outside b1.
    const std::vector<workspace::Chapter> chapters = {
        chapter("fm", "b1", "Book Pages", "front_matter"), chapter("c1", "b1", "Arrival"),
        chapter("c2", "b1", "The Garden"),                 chapter("c3", "b1", "Chapter 3 Storm"),
        chapter("o1", "b2", "Other Shore"),
    };
    // "0" gives the first chapter like "1", but "-1" gives none. A leading number beats the name
    // after it, so "3: the garden" is c3 and not c2. A number past the end, as in "Chapter 9",
    // finds nothing. Empty text is contained in every name and so takes the first chapter, fm,
    // while the leading space in " The Garden" is not trimmed and prevents a match.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "c1"},           {"Chapter 1", "c1"},      {"chapter one", "c1"}, {"first", "c1"},
        {"0", "c1"},           {"Chapter 2", "c2"},      {"2nd", "c2"},         {"CHAPTER THREE", "c3"},
        {"Chapterchapter 3", "c3"}, {"3: the garden", "c3"}, {"Chapter 9", ""},  {"Front Matter", "fm"},
        {"frontmatter", "fm"}, {"garden", "c2"},         {"book pages", "fm"},  {" The Garden", ""},
        {"other shore", "o1"}, {"shore", "o1"},          {"", "fm"},            {"-1", ""},
    };
    for (const auto& [name, id] : cases) {
        auto found = tools::resolve_chapter(chapters, name, std::string("b1"));
        EXPECT_EQ(found ? found->id : "", id) << name;
    }
    // A number has nothing to count in an unknown book, whereas a name is still found across all
    // books. Without any book, the count runs over the whole list.
    EXPECT_EQ(tools::resolve_chapter(chapters, "1", std::string("nobook")), std::nullopt);
    EXPECT_EQ(tools::resolve_chapter(chapters, "garden", std::string("nobook"))->id, "c2");
    EXPECT_EQ(tools::resolve_chapter(chapters, "2", std::nullopt)->id, "c2");
    EXPECT_EQ(tools::resolve_chapter({}, "1", std::nullopt), std::nullopt);
}

// Numbers start at 1 and count only the scenes of the given chapter, in list order.
TEST(SceneByNumber, PositionsAmongTheChaptersScenes) {
    const workspace::Chapter arrival = chapter("c1", "b1", "Arrival");
    std::vector<workspace::Scene> scenes(3);
    scenes[0].id = "s1", scenes[0].chapter_id = "c1";
    // A scene of another chapter sits between the two, so number 2 must give s2 and not the second
    // element of the list.
    scenes[1].id = "x1", scenes[1].chapter_id = "c2";
    scenes[2].id = "s2", scenes[2].chapter_id = "c1";
    const std::pair<std::int64_t, const char*> cases[] = {
        {1, "s1"}, {2, "s2"},
        {0, "Scene 0 not found in 'Arrival' (has 2 scenes)"},
        {-1, "Scene -1 not found in 'Arrival' (has 2 scenes)"},
        {3, "Scene 3 not found in 'Arrival' (has 2 scenes)"},
    };
    for (const auto& [number, expected] : cases) {
        auto found = tools::scene_by_number(arrival, scenes, number);
        // The result holds either the scene or the message explaining the failure, and the
        // expected text is an id or a message to match.
        if (auto* scene = std::get_if<workspace::Scene>(&found)) {
            EXPECT_EQ(scene->id, expected) << number;
        } else {
            EXPECT_EQ(std::get<std::string>(found), expected) << number;
        }
    }
}

// The lookup returns a pointer to the struct member, so comparing it proves which field would be
// written. nullptr means a patch may not touch that name. What is allowed depends on the record:
// "goals" works for a character but not for a location.
TEST(PatchFieldValues, APatchEditsOnlyTheTextFieldsItsRecordMarks) {
    namespace db = pagora::db;
    EXPECT_EQ(tools::patch_member(db::character_fields(), "backstory"), &Character::backstory);
    EXPECT_EQ(tools::patch_member(db::character_fields(), "goals"), &Character::goals);
    // The name and the role (one of six words) are none of a patch's fields.
    EXPECT_EQ(tools::patch_member(db::character_fields(), "name"), nullptr);
    EXPECT_EQ(tools::patch_member(db::character_fields(), "role"), nullptr);
    EXPECT_EQ(tools::patch_member(db::location_fields(), "history"), &Location::history);
    EXPECT_EQ(tools::patch_member(db::location_fields(), "goals"), nullptr);
    EXPECT_EQ(tools::patch_member(db::item_fields(), "significance"), &Item::significance);
    EXPECT_EQ(tools::patch_member(db::item_fields(), "mood"), nullptr);
    EXPECT_EQ(tools::patch_member(db::item_fields(), "requires_resolution"), nullptr);
}

}  // namespace
}  // namespace pagora::testing
