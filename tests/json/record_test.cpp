/*
 * Checks how field tables turn JSON into structs and back, and the exact fault texts on the way.
 * The sample types each supply a json_record or json_enum table, which from_text, from_node and
 * to_json work from. Reading straight from text gives faults with line and column, while reading
 * from a parsed node gives none. The last tests cover long arrays of small unsigned integers,
 * which parse keeps in a packed form that must read like any other array.
 */
#include <functional>

#include <gtest/gtest.h>

#include "json/record.h"

namespace sample {

enum class Tone { calm, tense, wry };

// The pointer is never used and only picks the overload, so callers can pass a null one. The table
// is static because a reference to it is returned.
const pagora::json::Enum<Tone>& json_enum(const Tone*) {
    static const pagora::json::Enum<Tone> table{"Tone", {{Tone::calm, "calm"}, {Tone::tense, "tense"}, {Tone::wry, "wry"}}};
    return table;
}

struct Chapter {
    std::string name;
    std::uint32_t words = 0;
    bool draft = false;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    Tone tone = Tone::calm;
};

const pagora::json::Record<Chapter>& json_record(const Chapter*) {
    using pagora::json::field;
    // The order here is both the position in the array form and the order of writing. Only name
    // and words must be present: the others are defaulted, or optional in the case of note.
    static const pagora::json::Record<Chapter> record{"Chapter", {
        field("name", &Chapter::name),
        field("words", &Chapter::words),
        field("draft", &Chapter::draft).defaulted(),
        field("note", &Chapter::note),
        field("tags", &Chapter::tags).defaulted(),
        field("tone", &Chapter::tone).defaulted(),
    }};
    return record;
}

/// A table whose defaults are not the type's own.
struct Shelf {
    std::string label;
    std::vector<Chapter> chapters;
    Tone tone = Tone::calm;
    std::uint32_t rows = 0;
};

const pagora::json::Record<Shelf>& json_record(const Shelf*) {
    using pagora::json::field;
    // The Shelf after the field list supplies the values of left-out fields: one chapter named
    // "Kept", wry and 4 rows, where a plain Shelf would have no chapters, calm and 0.
    static const pagora::json::Record<Shelf> record{"Shelf",
                                                    {
                                                        field("label", &Shelf::label),
                                                        field("chapters", &Shelf::chapters).defaulted(),
                                                        field("tone", &Shelf::tone).defaulted(),
                                                        field("rows", &Shelf::rows).defaulted(),
                                                    },
                                                    Shelf{"", {Chapter{"Kept", 1}}, Tone::wry, 4}};
    return record;
}

}  // namespace sample

namespace pagora::json {
namespace {

using sample::Chapter;

// Returns "no fault" when the text reads well, so a case that should fail but does not shows up as
// a plain mismatch of texts.
std::string fault_of(const std::string& text) {
    try {
        from_text<Chapter>(text);
    } catch (const Error& error) {
        return error.message();
    }
    return "no fault";
}

TEST(JsonRecord, ReadsObjectFormWithDefaults) {
    // The keys come in another order than the table's, and the unknown "extra" is skipped with all
    // that is nested in it.
    Chapter chapter = from_text<Chapter>(R"({"words": 12, "name": "One", "extra": {"deep": [1, {"x": null}]}})");
    EXPECT_EQ(chapter.name, "One");
    EXPECT_EQ(chapter.words, 12u);
    EXPECT_FALSE(chapter.draft);
    EXPECT_FALSE(chapter.note.has_value());
    EXPECT_EQ(chapter.tone, sample::Tone::calm);
}

TEST(JsonRecord, ReadsArrayFormInFieldOrder) {
    Chapter chapter = from_text<Chapter>(R"(["Two", 3, true, null, ["a"], "wry"])");
    EXPECT_EQ(chapter.name, "Two");
    EXPECT_TRUE(chapter.draft);
    EXPECT_EQ(chapter.tags, std::vector<std::string>{"a"});
    EXPECT_EQ(chapter.tone, sample::Tone::wry);
    // An array may stop early once the required fields are filled: here after two of six.
    EXPECT_EQ(from_text<Chapter>(R"(["Two", 3])").words, 3u);
}

TEST(JsonRecord, LeftOutFieldsKeepTheTablesDefaults) {
    using sample::Shelf;
    // Chapter has no equality operator, so shelves are compared by the names of their chapters.
    auto chapter_names = [](const Shelf& shelf) {
        std::vector<std::string> names;
        for (const Chapter& chapter : shelf.chapters) names.push_back(chapter.name);
        return names;
    };
    for (const char* text : {R"({"label": "a"})", R"(["a"])"}) {
        Shelf shelf = from_text<Shelf>(text);
        EXPECT_EQ(shelf.label, "a") << text;
        EXPECT_EQ(chapter_names(shelf), std::vector<std::string>{"Kept"}) << text;
        EXPECT_EQ(shelf.tone, sample::Tone::wry) << text;
        EXPECT_EQ(shelf.rows, 4u) << text;
    }
    // Values that are given win over the table's defaults, even when they are empty or equal to
    // the type's own: the second shelf has no chapters and is calm, and only its missing rows
    // become 4.
    auto shelves = from_text<std::vector<Shelf>>(R"([{"rows": 2, "label": "x"}, ["y", [], "calm"]])");
    ASSERT_EQ(shelves.size(), 2u);
    EXPECT_EQ(shelves[0].rows, 2u);
    EXPECT_EQ(shelves[0].tone, sample::Tone::wry);
    EXPECT_EQ(chapter_names(shelves[0]), std::vector<std::string>{"Kept"});
    EXPECT_TRUE(shelves[1].chapters.empty());
    EXPECT_EQ(shelves[1].tone, sample::Tone::calm);
    EXPECT_EQ(shelves[1].rows, 4u);
    EXPECT_EQ(from_node<Shelf>(parse(R"({"label": "z"})").root).rows, 4u);
}

TEST(JsonRecord, FaultsCarryTheReaderTextsAndPositions) {
    // Columns count from 1 and mostly point at the last character read. In {"name": "a"} the
    // missing field is noticed at the closing brace, column 13, and -1 at columns 24 and 25 is
    // reported at 25. A map in the wrong place is reported one column before its brace: 34 for a
    // brace at 35. 4294967296 is one more than a u32 holds.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "missing field `name` at line 1 column 2"},
        {R"({"name": "a"})", "missing field `words` at line 1 column 13"},
        {R"({"name": "a", "name": "b", "words": 1})", "duplicate field `name` at line 1 column 20"},
        {R"({"name": "a", "words": 1, "draft": "yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 40"},
        {R"({"name": "a", "words": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 25"},
        {R"({"name": "a", "words": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 33"},
        {R"({"name": "a", "words": 15.0})", "invalid type: floating point `15.0`, expected u32 at line 1 column 27"},
        {R"({"name": null, "words": 1})", "invalid type: null, expected a string at line 1 column 13"},
        {R"({"name": "a", "words": 1, "tags": null})", "invalid type: null, expected a sequence at line 1 column 38"},
        {R"({"name": "a", "words": 1, "tags": {}})", "invalid type: map, expected a sequence at line 1 column 34"},
        {R"({"name": "a", "words": 1, "tone": "loud"})",
         "unknown variant `loud`, expected one of `calm`, `tense`, `wry` at line 1 column 40"},
        {"5", "invalid type: integer `5`, expected struct Chapter at line 1 column 1"},
        {R"(["a"])", "invalid length 1, expected struct Chapter with 6 elements at line 1 column 5"},
        {R"(["a", 1, false, null, [], "calm", 7])", "trailing characters at line 1 column 35"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"name": "a", "words": 1,})", "trailing comma at line 1 column 26"},
        {R"({"name": "a", "words": 1} x)", "trailing characters at line 1 column 27"},
        {R"({"name": "a", "words": 1, "x": [1, 2)", "EOF while parsing a list at line 1 column 36"},
        {R"({"name": "a", "words": tru})", "expected ident at line 1 column 27"},
        {"{\n  \"name\": @}", "expected value at line 2 column 11"},
        // The first fault from the start wins: the type fault comes before the broken end.
        {R"({"name": 1, "words": )", "invalid type: integer `1`, expected a string at line 1 column 10"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(fault_of(text), message) << text;
    }
}

TEST(JsonRecord, ValueModeHasNoPositionsAndLastKeyWins) {
    // The same duplicate key is a fault when read from text. Here the object is parsed whole
    // before the record sees it, and "b" has replaced "a".
    Document doc = parse(R"({"name": "a", "name": "b", "words": 2})");
    EXPECT_EQ(from_node<Chapter>(doc.root).name, "b");
    // Seven elements for six fields: from text this is "trailing characters" at the seventh, from
    // a node a wrong length.
    Document long_array = parse(R"(["a", 1, false, null, [], "calm", 7])");
    try {
        from_node<Chapter>(long_array.root);
        // Reached only if the read does not throw.
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "invalid length 7, expected fewer elements in array");
    }
}

TEST(JsonRecord, WritesFieldsInTableOrder) {
    Chapter chapter;
    chapter.name = "N\u00e9e \"q\"";
    chapter.words = 3;
    // Defaulted fields and an empty note are written too, as false, [], "calm" and null. Quotes
    // are escaped, while the accented letter stays as it is.
    EXPECT_EQ(dump(to_json(chapter)),
              "{\"name\":\"N\u00e9e \\\"q\\\"\",\"words\":3,\"draft\":false,\"note\":null,\"tags\":[],\"tone\":\"calm\"}");
}

TEST(JsonWriter, PrettyLayoutAndFloats) {
    Json value = Json::object();
    value["a"] = 0.7;
    value["b"] = Json::array();
    value["c"] = Json::object();
    // Whole floats keep a ".0" so that they read back as floats, and exponents have no plus sign.
    value["d"] = Json::array({1.0, 1e20, 1.5e-7, 123456.789});
    EXPECT_EQ(dump_pretty(value),
              "{\n  \"a\": 0.7,\n  \"b\": [],\n  \"c\": {},\n  \"d\": [\n    1.0,\n    1e20,\n    1.5e-7,\n    123456.789\n  ]\n}");
}

}  // namespace
}  // namespace pagora::json

namespace pagora::json {
namespace {

/// "[v, v, …]" of `count` copies of `value`, with `tail` appended before the closing bracket.
std::string long_array(std::size_t count, const std::string& value, const std::string& tail = "") {
    // The tail is added as it stands, so it has to bring its own comma: two copies of "7" with the
    // tail ", 1" give "[7, 7, 1]".
    std::string text = "[";
    for (std::size_t index = 0; index < count; ++index) text += (index ? ", " : "") + value;
    return text + tail + "]";
}

// Takes any read as a callable, where fault_of is bound to Chapter.
std::string read_fault(const std::function<void()>& read) {
    try {
        read();
    } catch (const Error& error) {
        return error.message();
    }
    return "no fault";
}

TEST(JsonPackedArray, LongUnsignedArraysReadAsTheFullReaderReadsThem) {
    // 600 sevens and the two numbers of the tail make 602 elements, and index 600 is the 255.
    std::string bytes_text = long_array(600, "7", ", 255, 0");
    Document doc = parse(bytes_text);
    ASSERT_FALSE(doc.syntax_error);
    EXPECT_TRUE(doc.root.packed);
    std::vector<std::uint8_t> expected(600, 7);
    expected.push_back(255);
    expected.push_back(0);
    EXPECT_EQ(from_text<std::vector<std::uint8_t>>(bytes_text), expected);
    // Other element types and the DOM view see the same values as an unpacked array.
    EXPECT_EQ(from_text<std::vector<std::uint32_t>>(bytes_text).size(), 602u);
    EXPECT_EQ(to_json_value(doc.root).size(), 602u);
    EXPECT_EQ(to_json_value(doc.root)[600], 255);

    // Short arrays, non-integers and broken texts keep the full reader.
    EXPECT_FALSE(parse("[1, 2, 3]").root.packed);
    EXPECT_FALSE(parse(long_array(600, "7", ", 1.5")).root.packed);
    EXPECT_FALSE(parse(long_array(600, "7", ", -1")).root.packed);
    // JSON allows no leading zero, so 07 must not slip through as a 7.
    EXPECT_FALSE(parse(long_array(600, "7", ", 07")).root.packed);
    // The bracket is column 1, and 600 digits with 599 two-character separators reach column 1799.
    // The stray comma is then at 1800 and the closing bracket, where the fault is reported, at
    // 1801.
    Document broken = parse(long_array(600, "7", ","));
    ASSERT_TRUE(broken.syntax_error);
    EXPECT_EQ(broken.located(*broken.syntax_error), "trailing comma at line 1 column 1801");
}

TEST(JsonPackedArray, FaultsInsideKeepTheirTextsAndPositions) {
    const std::pair<std::string, std::string> cases[] = {
        {long_array(600, "7", ", 256"), "invalid value: integer `256`, expected u8 at line 1 column 1804"},
        {"\n" + long_array(600, "7", ", 300"), "invalid value: integer `300`, expected u8 at line 2 column 1804"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(read_fault([&] { from_text<std::vector<std::uint8_t>>(text); }), message) << text.substr(text.size() - 30);
    }
    // The very first element already has the wrong type, hence column 2.
    EXPECT_EQ(read_fault([&] { from_text<std::vector<bool>>(long_array(600, "1")); }),
              "invalid type: integer `1`, expected a boolean at line 1 column 2");
}

}  // namespace
}  // namespace pagora::json
