// The strict template reader: one row per rule, with the exact message and where reading stopped.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/document.h"
#include "templates/template_records.h"

namespace pagora::templates {
namespace {

// The lists a template must have, without the braces, so that a test can add members. It is 124
// characters long, and expected columns below depend on that.
const std::string nine = R"("books":[],"chapters":[],"scenes":[],"characters":[],"locations":[],"items":[],)"
                         R"("relationships":[],"timelines":[],"events":[])";

// The members must open with their own comma.
std::string with(const std::string& members) { return "{" + nine + members + "}"; }

/// A document cut off after its item list, so a fault inside an item is the first one met.
std::string with_items(const std::string& items) {
    // The three lists missing at the end would be a fault as well, but the reader can tell that
    // only at the closing brace.
    return R"({"books":[],"chapters":[],"scenes":[],"characters":[],"locations":[],"items":[)" + items + "]}";
}

// Just the reader's own error is turned into text; an exception of another kind escapes and fails
// the test.
std::string fault(const std::string& text) {
    try {
        parse_template(text);
    } catch (const json::Error& error) {
        return error.message();
    }
    return "accepted";
}

std::string index_fault(const std::string& text) {
    try {
        parse_template_index(text);
    } catch (const json::Error& error) {
        return error.message();
    }
    return "accepted";
}

// The outcome is "accepted" or the full message, so a change of wording or of column breaks the
// row; the rule is what a failure prints.
struct Row {
    const char* rule;
    std::string text;
    std::string outcome;
};

TEST(TemplateReader, EveryRuleRefusesWithItsMessageAndPosition) {
    const std::string book = R"({"$ref":"$b","name":"B"})";
    // Columns count from 1 and name the last character read: {} fails at its closing brace, 2, and
    // a null after 138 characters ends at 142. Unknown keys are passed over, so "Books" ends as a
    // missing books. A repeated key is refused at the key, before its value. A struct may also
    // come as an array in field order, where trailing fields with defaults can be left off: nine
    // lists pass, eight are too few, a thirteenth is trailing text. nine.substr(11) drops the
    // empty books list with its comma.
    const std::vector<Row> rows = {
        {"missing first key", "{}", "missing field `books` at line 1 column 2"},
        {"nine empty lists", "{" + nine + "}", "accepted"},
        {"twelve lists", with(R"(,"knowledge":[],"world_building":[],"event_links":[])"), "accepted"},
        {"null list", with(R"(,"knowledge":null)"), "invalid type: null, expected a sequence at line 1 column 142"},
        {"keys match case", R"({"Books":[],"chapters":[]})", "missing field `books` at line 1 column 26"},
        {"repeated key", R"({"books":[],"books":[]})", "duplicate field `books` at line 1 column 19"},
        {"only events missing",
         R"({"books":[],"chapters":[],"scenes":[],"characters":[],"locations":[],"items":[],"relationships":[],"timelines":[]})",
         "missing field `events` at line 1 column 114"},
        {"array of nine", "[[],[],[],[],[],[],[],[],[]]", "accepted"},
        {"array of eight", "[[],[],[],[],[],[],[],[]]",
         "invalid length 8, expected struct Template with 12 elements at line 1 column 25"},
        {"array of thirteen", "[[],[],[],[],[],[],[],[],[],[],[],[],[]]", "trailing characters at line 1 column 38"},
        {"book null", R"({"books":[null]})", "invalid type: null, expected struct TemplateBook at line 1 column 14"},
        {"book text", R"({"books":["x"]})", "invalid type: string \"x\", expected struct TemplateBook at line 1 column 13"},
        {"book number", R"({"books":[3]})", "invalid type: integer `3`, expected struct TemplateBook at line 1 column 11"},
        {"book shortest array", R"({"books":[["$b","B"]],)" + nine.substr(11) + "}", "accepted"},
        {"book too short", R"({"books":[["$b"]]})",
         "invalid length 1, expected struct TemplateBook with 5 elements at line 1 column 16"},
        {"book too long", R"({"books":[["$b","B","","","",""]]})", "trailing characters at line 1 column 30"},
        {"chapter too short", R"({"books":[],"chapters":[["$c","$b"]]})",
         "invalid length 2, expected struct TemplateChapter with 4 elements at line 1 column 35"},
        {"scene too long", R"({"books":[],"chapters":[],"scenes":[["$s","$c","","",null,null,null,"",[],[],"",""]]})",
         "trailing characters at line 1 column 81"},
        {"item flag as number", with_items(R"({"$ref":"$i","name":"I","requires_resolution":1})"),
         "invalid type: integer `1`, expected a boolean at line 1 column 125"},
        {"item flag as text", with_items(R"({"$ref":"$i","name":"I","requires_resolution":"true"})"),
         "invalid type: string \"true\", expected a boolean at line 1 column 130"},
        {"item flag null", with_items(R"({"$ref":"$i","name":"I","requires_resolution":null})"),
         "invalid type: null, expected a boolean at line 1 column 128"},
        {"relationship needs a type", R"({"books":[],"chapters":[],"scenes":[],"characters":[],"locations":[],"items":[],)"
                                      R"("relationships":[["$a","$b"]]})",
         "invalid length 2, expected struct TemplateRelationship with 4 elements at line 1 column 108"},
        {"undeclared nested keys", "{" + book.substr(1, 0) + R"("id":"x","setup_notes":{"a":[1,{"b":null}]},)" + nine + "}",
         "accepted"},
        {"text after the value", "{" + nine + "} x", "trailing characters at line 1 column 128"},
        {"white space after the value", "{" + nine + "}\n\t ", "accepted"},
        {"empty text", "", "EOF while parsing a value at line 1 column 0"},
    };
    for (const Row& row : rows) EXPECT_EQ(fault(row.text), row.outcome) << row.rule;
}

TEST(TemplateReader, TheIndexTakesCountsOfPlainDigitsOnly) {
    // The count goes in unquoted, with 103 characters before it. So "-1" ends at column 105, "2.5"
    // at 106 and the ten digits of 4294967296 at 113.
    auto entry = [](const std::string& count) {
        return R"([{"id":"t","name":"T","description":"d","author":"a","tags":[],"file":"t.json","preview":)"
               R"({"book_count":)" +
               count + R"(,"chapter_count":0,"scene_count":0,"character_count":0,"location_count":0,)"
                       R"("item_count":0,"event_count":0,"features":[]}}])";
    };
    EXPECT_EQ(index_fault(entry("0")), "accepted");
    // The largest value a u32 can hold; the next one up is refused, not wrapped round to 0.
    EXPECT_EQ(index_fault(entry("4294967295")), "accepted");
    EXPECT_EQ(index_fault(entry("-1")), "invalid value: integer `-1`, expected u32 at line 1 column 105");
    EXPECT_EQ(index_fault(entry("2.5")), "invalid type: floating point `2.5`, expected u32 at line 1 column 106");
    EXPECT_EQ(index_fault(entry("4294967296")),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 113");
    // Both author and file are absent, and just author is reported. The preview comes in its array
    // form, seven counts and then the list of features.
    EXPECT_EQ(index_fault(R"([{"id":"t","name":"T","description":"d","tags":[],"preview":[0,0,0,0,0,0,0,[]]}])"),
              "missing field `author` at line 1 column 79");
    // Being accepted is not enough: the count must also arrive in its field.
    std::vector<TemplateMeta> read = parse_template_index(entry("7"));
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read[0].preview.book_count, 7U);
}

TEST(TemplateReader, DefaultsFillWhatIsAbsentAndOptionalReferencesTakeNull) {
    // The array forms stop early to leave out trailing fields: the book has no synopsis and the
    // event no date. The scene gives null for its point of view and leaves out its characters
    // altogether.
    Template read = parse_template(
        R"({"books":[["$b","B"]],"chapters":[{"$ref":"$c","book":"$b","name":"C"}],)"
        R"("scenes":[{"$ref":"$s","chapter":"$c","pov_character":null}],"characters":[],"locations":[],"items":[],)"
        R"("relationships":[],"timelines":[{"$ref":"$t","name":"T"}],"events":[["$e","$t","E"]]})");
    EXPECT_EQ(read.books[0].synopsis, "");
    EXPECT_EQ(read.chapters[0].summary, "");
    // A null reads as no value, just as the absent event_date does below.
    EXPECT_FALSE(read.scenes[0].pov_character.has_value());
    EXPECT_TRUE(read.scenes[0].characters.empty());
    // The reader leaves the colour blank; a default is put in later, at instantiation.
    EXPECT_EQ(read.timelines[0].color, "");
    EXPECT_FALSE(read.events[0].event_date.has_value());
    EXPECT_TRUE(read.knowledge.empty());
}

}  // namespace
}  // namespace pagora::templates
