/*
 * Checks that writing values straight to text gives byte for byte what building a Json tree and
 * dumping it gives. Leaf, Tree and Empty are marked for direct writing, Plain is not, and Stamp's
 * codec can only build a tree, so the two ways meet inside one value. awkward_texts and
 * awkward_leaf supply hard strings and numbers, and most tests compare to_text with
 * dump(to_json()). The rest pin exact escapes, script string literals and reading the written text
 * back.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/byte_array.h"
#include "json/record.h"

namespace sample_text {

enum class Mood { calm, odd };

// The second name holds a quote and a backslash, so names of enum values need escaping as well.
const pagora::json::Enum<Mood>& json_enum(const Mood*) {
    static const pagora::json::Enum<Mood> table{"Mood", {{Mood::calm, "calm"}, {Mood::odd, "o\"dd\\"}}};
    return table;
}

/// A value whose codec writes only a tree.
struct Stamp {
    std::int64_t seconds = 0;
};

}  // namespace sample_text

namespace pagora::json {

// Has write but nothing that writes text, so a Stamp inside a directly written Leaf still has to
// go through a Json.
template <>
struct Codec<sample_text::Stamp> {
    static constexpr const char* expected = "a stamp";
    // Ignores the node, as the tests here only write stamps.
    static sample_text::Stamp read(const Node&, ReadMode) { return {}; }
    static Json write(const sample_text::Stamp& stamp) {
        // A stamp that is present can still be written as null, which is a different case from an
        // empty optional.
        if (stamp.seconds == 0) return nullptr;
        return Json::object({{"s", stamp.seconds}, {"\u00e9\n", Json::array({stamp.seconds, "x"})}});
    }
};

}  // namespace pagora::json

namespace sample_text {

// Has a field for each kind of value the writer treats in its own way: integers of several widths,
// both float types, free JSON, bytes, and optionals that are left out when empty.
struct Leaf {
    std::string text;
    std::optional<std::string> note;
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    std::int8_t tiny = 0;
    double ratio = 0;
    float small = 0;
    bool flag = false;
    Mood mood = Mood::calm;
    pagora::json::Json free;
    std::optional<pagora::json::Json> maybe_free;
    std::optional<double> maybe_ratio;
    std::vector<std::uint8_t> bytes;
    Stamp stamp;
    std::optional<Stamp> maybe_stamp;
};

// Written straight to text; Plain is not, and goes through its tree.
struct Tree;
struct Empty;
// These overloads have no body here. Declaring one for a type is the mark that its record is
// written as text.
void json_text_record(const Leaf*);
void json_text_record(const Tree*);
void json_text_record(const Empty*);

const pagora::json::Record<Leaf>& json_record(const Leaf*) {
    using pagora::json::field;
    // Built in a lambda because the handmade field needs statements of its own before the list.
    // Being static, it runs once.
    static const pagora::json::Record<Leaf> record = [] {
        // A field made by hand, as a record with a value of its own form does: only the tree writer.
        pagora::json::Field<Leaf> doubled;
        // The quote in the key checks that keys are escaped like values.
        doubled.key = "dou\"bled";
        doubled.write_with = [](const pagora::json::FieldCore&, const void* leaf) {
            return pagora::json::Json(static_cast<const Leaf*>(leaf)->big * 2);
        };
        return pagora::json::Record<Leaf>{"Leaf", {
            field("text", &Leaf::text),
            field("note", &Leaf::note),
            field("big", &Leaf::big),
            field("huge", &Leaf::huge),
            field("tiny", &Leaf::tiny),
            field("ratio", &Leaf::ratio),
            field("small", &Leaf::small),
            field("flag", &Leaf::flag),
            field("mood", &Leaf::mood),
            field("free", &Leaf::free),
            field("maybe_free", &Leaf::maybe_free).skip_if_none(),
            field("maybe_ratio", &Leaf::maybe_ratio).skip_if_none(),
            field("bytes", &Leaf::bytes),
            field("stamp", &Leaf::stamp),
            field("maybe_stamp", &Leaf::maybe_stamp).skip_if_none(),
            std::move(doubled),
        }};
    }();
    return record;
}

// Puts leaves in a list and in an optional, so records are written nested in both, and numbers has
// optionals as elements.
struct Tree {
    std::string name;
    std::vector<Leaf> leaves;
    std::optional<Leaf> first;
    std::vector<std::optional<double>> numbers;
    std::optional<std::string> gone;
};

const pagora::json::Record<Tree>& json_record(const Tree*) {
    using pagora::json::field;
    static const pagora::json::Record<Tree> record{"Tree", {
        field("name", &Tree::name),
        field("leaves", &Tree::leaves),
        field("first", &Tree::first),
        field("numbers", &Tree::numbers),
        field("gone", &Tree::gone).skip_if_none(),
    }};
    return record;
}

/// Every field skipped.
struct Empty {
    std::optional<std::int32_t> only;
};

const pagora::json::Record<Empty>& json_record(const Empty*) {
    static const pagora::json::Record<Empty> record{"Empty", {pagora::json::field("only", &Empty::only).skip_if_none()}};
    return record;
}

/// A record that writes no text of its own, holding one that does.
struct Plain {
    std::string name;
    std::optional<Tree> tree;
    std::optional<std::string> gone;
};

const pagora::json::Record<Plain>& json_record(const Plain*) {
    using pagora::json::field;
    static const pagora::json::Record<Plain> record{"Plain", {
        field("name", &Plain::name),
        field("tree", &Plain::tree),
        field("gone", &Plain::gone).skip_if_none(),
    }};
    return record;
}

}  // namespace sample_text

namespace pagora::json {

namespace {

using sample_text::Empty;
using sample_text::Leaf;
using sample_text::Mood;
using sample_text::Plain;
using sample_text::Stamp;
using sample_text::Tree;

/// Every control character, the escaped ASCII, DEL, two- to four-byte characters (outside the BMP too), the
/// line and paragraph separators, and bytes that are no UTF-8 (a lone continuation, a cut sequence, an
/// encoded surrogate, an overlong form, bytes never used): all as the tree's writer leaves them.
std::vector<std::string> awkward_texts() {
    // The loop adds the 32 characters from 0 to 0x1f, starting with a NUL, which a string literal
    // without a length would end at.
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    return {
        "",
        controls,
        "\"quoted\" back\\slash /slash \x7f",
        "N\u00e9e \u2014 \u201ccurly\u201d \u2028\u2029",
        "\U0001F600 \U0001D11E \U0010FFFF",
        "\x80 \xe2\x82 \xed\xa0\x80 \xc0\xaf \xff\xfe",
        std::string("nul\0inside", 10),
    };
}

// The index picks the values by remainder, so a run of leaves mixes them in many ways. Index 5,
// for example, gets a note, an empty object in maybe_free, a NaN in maybe_ratio (5 + 5 = 10 in the
// list) and a maybe_stamp of 0.
Leaf awkward_leaf(const std::string& text, std::size_t index) {
    Leaf leaf;
    leaf.text = text;
    if (index % 2) leaf.note = text;
    const std::int64_t bigs[] = {0, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int32_t>::min(), 1};
    const double ratios[] = {0.0, -0.0, 1e20, 1e16, 1e17, 1.5e-7, 0.0001, 123456.789, 5e-324,
                             std::numeric_limits<double>::max(), std::nan(""), INFINITY, -INFINITY, 0.7};
    leaf.big = bigs[index % std::size(bigs)];
    // The largest value does not fit a signed 64-bit integer, so it must stay unsigned all the
    // way.
    leaf.huge = index % 2 ? std::numeric_limits<std::uint64_t>::max() : index;
    // Both ends of the 8-bit range; the type is a character type, yet has to come out as a number.
    leaf.tiny = static_cast<std::int8_t>(index % 2 ? -128 : 127);
    leaf.ratio = ratios[index % std::size(ratios)];
    // 0.1f is not the same number as the double 0.1, so both writers must agree on the width they
    // format.
    leaf.small = index % 2 ? 0.1f : 3.0e38f;
    leaf.flag = index % 2;
    leaf.mood = index % 2 ? Mood::odd : Mood::calm;
    // The text also serves as a key here, so each awkward string is escaped in that place too.
    leaf.free = index % 3 == 0 ? Json() : Json::object({{text, Json::array({nullptr, 1.5, -3, text})}, {"b", byte_array({0, 7, 255})}});
    if (index % 3 == 1) leaf.maybe_free = Json();        // holds a null: left out, as the tree leaves it out
    if (index % 3 == 2) leaf.maybe_free = Json::object();
    if (index % 2) leaf.maybe_ratio = ratios[(index + 5) % std::size(ratios)];  // NaN among them: written as null
    leaf.bytes = index % 2 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{0, 10, 100, 255};
    leaf.stamp.seconds = static_cast<std::int64_t>(index);  // 0 writes a null
    // Indexes 1, 5, 9 and so on hold a stamp of 0, present but written as null; the other odd ones
    // hold 9.
    if (index % 2) leaf.maybe_stamp = Stamp{static_cast<std::int64_t>(index % 4 == 1 ? 0 : 9)};
    return leaf;
}

TEST(JsonTextWriter, WritesWhatTheTreeWriterWrites) {
    std::vector<std::string> texts = awkward_texts();
    Tree tree;
    tree.name = texts[1];
    // There are 7 texts and 14 ratios, so 28 leaves use every ratio twice and pair each text with
    // both even and odd indexes.
    for (std::size_t index = 0; index < 28; ++index) tree.leaves.push_back(awkward_leaf(texts[index % texts.size()], index));
    tree.first = tree.leaves[5];
    tree.numbers = {std::nullopt, 2.5, std::nan(""), 1e300};
    // All defaults: empty lists, no first leaf and gone left out. named_gone differs only in
    // having its last field written.
    Tree bare;
    Tree named_gone = bare;
    named_gone.gone = texts[4];

    for (const Leaf& leaf : tree.leaves) EXPECT_EQ(to_text(leaf), dump(to_json(leaf))) << dump(to_json(leaf));
    const Tree* trees[] = {&tree, &bare, &named_gone};
    for (const Tree* each : trees) EXPECT_EQ(to_text(*each), dump(to_json(*each)));
    EXPECT_EQ(to_text(tree.leaves), dump(to_json(tree.leaves)));
    EXPECT_EQ(to_text(std::optional<Tree>()), "null");
    // With its one field skipped, the record must still close its braces and leave no comma.
    EXPECT_EQ(to_text(Empty{}), "{}");
    EXPECT_EQ(to_text(Empty{5}), dump(to_json(Empty{5})));
    for (const std::string& text : texts) EXPECT_EQ(to_text(text), dump(Json(text)));

    // The first has neither tree nor gone; the second carries the full tree inside a record that
    // is not written directly.
    const Plain plains[] = {{texts[2], std::nullopt, std::nullopt}, {texts[3], tree, texts[5]}};
    for (const Plain& plain : plains) EXPECT_EQ(to_text(plain), dump(to_json(plain)));
}

TEST(JsonTextWriter, OnlyATextRecordsFieldsWriteText) {
    // The null pointer only selects the overload. All fields of Tree have a text writer, while
    // Plain's have none, not even the one holding a Tree.
    for (const auto& field : json_record(static_cast<const Tree*>(nullptr)).fields) {
        EXPECT_NE(field.write_text_with, nullptr) << field.key;
    }
    for (const auto& field : json_record(static_cast<const Plain*>(nullptr)).fields) {
        EXPECT_EQ(field.write_text_with, nullptr) << field.key;
    }
}

TEST(JsonTextWriter, EscapesAsBefore) {
    const std::pair<std::string, const char*> cases[] = {
        {std::string("\0\x01\x1f\b\f\n\r\t", 8), R"("\u0000\u0001\u001f\b\f\n\r\t")"},
        {"\"\\/\x7f", "\"\\\"\\\\/\x7f\""},
        {"\U0001F600\u2028", "\"\U0001F600\u2028\""},
        {"\xff\xe2\x82", "\"\xff\xe2\x82\""},
    };
    for (const auto& [text, written] : cases) EXPECT_EQ(to_text(text), written);
    // Negative zero keeps its sign, and NaN, which JSON cannot express, becomes null.
    EXPECT_EQ(to_text(std::vector<double>{1.0, 1e20, 1.5e-7, -0.0, NAN}), "[1.0,1e20,1.5e-7,-0.0,null]");
    EXPECT_EQ(to_text(std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min()}), "[-9223372036854775808]");
}

TEST(JsonTextWriter, WritesScriptStringLiterals) {
    // What a single-quoted JavaScript literal cannot hold as it is: its quote, backslashes, the four line
    // terminators (U+2028 and U+2029 as whole characters only) and NUL. Every other byte stays.
    const std::pair<std::string, const char*> cases[] = {
        {"", "''"},
        {R"({"a":"it's","b":"\"\\\n"})", R"('{"a":"it\'s","b":"\\"\\\\\\n"}')"},
        {std::string("a\nb\rc\0d", 7), R"('a\nb\rc\x00d')"},
        {"\u2028\u2029\u2027\U0001F600\u00e9\t\x01\x7f", "'\\u2028\\u2029\u2027\U0001F600\u00e9\t\x01\x7f'"},
        {"\xe2\x80", "'\xe2\x80'"},
        {"\xff'\xe2\x80\xa8\xe2", "'\xff\\'\\u2028\xe2'"},
    };
    // The "f(" already in the string shows that the literal is appended. U+2027 shares its first
    // two bytes, e2 80, with U+2028, so only the third byte decides, and those two bytes alone
    // stay as they are. NUL becomes \x00, whose fixed two digits keep a following "d" apart.
    for (const auto& [value, literal] : cases) {
        std::string out = "f(";
        text::write_script_string(out, value);
        EXPECT_EQ(out, std::string("f(") + literal) << value;
    }
}

TEST(JsonTextWriter, ReadsWrittenTextBackAsTheTree) {
    std::vector<std::string> texts = awkward_texts();
    Tree tree;
    // One leaf per text, so the broken UTF-8 has to survive reading as well as writing.
    for (std::size_t index = 0; index < texts.size(); ++index) tree.leaves.push_back(awkward_leaf(texts[index], index));
    Json read = read_written(to_text(tree));
    // Dumps are compared rather than values, because a NaN in the tree comes back from the text as
    // a null and both dump as null.
    EXPECT_EQ(dump(read), dump(to_json(tree)));
}

}  // namespace
}  // namespace pagora::json
