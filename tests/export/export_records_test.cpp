/*
 * Checks how export settings and book content travel between JSON and their C++ records. Settings
 * are built as JSON, dumped, parsed again and read into the record, while refusal() turns a failed
 * read into its message so the wording can be compared. The last checks cover the refusal of bad
 * arguments by the generate_pdf command and the writing of raw bytes as number arrays.
 */
#include <gtest/gtest.h>

#include "export/export_records.h"
#include "export/export_registration.h"
#include "json/byte_array.h"
#include "json/document.h"
#include "json/record.h"
#include "support/command_calls.h"

namespace pagora::exporting {
namespace {

// Holds the 18 keys that have no default, in the record's own order. The array form below takes
// its values in this order, so keys must not be moved.
json::Json required_settings() {
    return json::Json::parse(R"({"pageWidth": 6, "pageHeight": 9, "marginTop": 0.75, "marginBottom": 0.75,
        "marginInside": 0.8, "marginOutside": 0.6, "mirrorMargins": false, "fontFamily": "EB Garamond",
        "fontSize": 11, "lineSpacing": 1.5, "firstLineIndent": 0.3, "paragraphStyle": "indented",
        "chapterAlignment": "center", "chapterStartOn": "next-page", "sceneBreakText": "* * *",
        "sceneBreakSpacing": "normal", "includeTitlePage": false, "authorName": ""})");
}

// The detour through text is needed because from_node reads a parsed document's nodes and not a
// json::Json value.
ExportSettings read_settings(const json::Json& value) {
    json::Document doc = json::parse(json::dump(value));
    return json::from_node<ExportSettings>(doc.root);
}

// An empty result means the settings were accepted. Only json::Error is caught, so any other
// exception fails the test.
std::string refusal(const json::Json& value) {
    try {
        read_settings(value);
    } catch (const json::Error& error) {
        return error.message();
    }
    return "";
}

TEST(ExportRecords, SettingsReadStrictlyWithDefaults) {
    ExportSettings s = read_settings(required_settings());
    EXPECT_EQ(s.fontSize, 11.0);
    EXPECT_EQ(s.pageNumbers, "");
    EXPECT_FALSE(s.includeToc);
    EXPECT_EQ(s.titlePageAlignment, "center");
    EXPECT_FALSE(s.hyphenation);
    EXPECT_FALSE(s.dropCaps);
    EXPECT_EQ(s.chapterNumberFormat, "none");
    EXPECT_EQ(s.paragraphSpacing, 0.0);
    EXPECT_EQ(s.headingFontFamily, "");

    // Returns the required settings with one key added or replaced, leaving everything else valid
    // so that a refusal can only come from that key.
    auto with = [](const char* key, json::Json value) {
        json::Json settings = required_settings();
        settings[key] = std::move(value);
        return settings;
    };
    EXPECT_EQ(refusal(with("mirrorMargins", 1)), "invalid type: integer `1`, expected a boolean");
    // Null does not count as absent: a default applies only when the key is missing, so an
    // explicit null is refused even for an optional setting.
    EXPECT_NE(refusal(with("pageNumbers", nullptr)), "");
    EXPECT_NE(refusal(with("dropCaps", nullptr)), "");
    EXPECT_EQ(refusal(with("presetId", "x")), "");  // keys outside the table are skipped
    json::Json missing = required_settings();
    missing.erase("fontSize");
    EXPECT_EQ(refusal(missing), "missing field `fontSize`");

    // The array form: values in key order, the defaulted tail optional.
    json::Json array = json::Json::array();
    json::Json all = required_settings();
    // The 18 required values alone are enough; the 8 optional ones take their defaults.
    for (auto& [key, value] : all.items()) array.push_back(value);
    EXPECT_EQ(read_settings(array).sceneBreakText, "* * *");
    json::Json short_array = array;
    // Dropping the last value, authorName, leaves 17, one fewer than the required 18.
    short_array.erase(short_array.size() - 1);
    EXPECT_EQ(refusal(short_array), "invalid length 17, expected struct ExportSettings with 26 elements");
    // Nine values follow the 18: eight fill the optional settings up to 26, and the last is one
    // too many, giving 27.
    for (json::Json value : {json::Json(""), json::Json(false), json::Json("center"), json::Json(false),
                             json::Json(true), json::Json("none"), json::Json(0), json::Json(""), json::Json(1)}) {
        array.push_back(value);
    }
    EXPECT_EQ(refusal(array), "invalid length 27, expected fewer elements in array");
}

// In each command call one argument is valid and the other lacks a key, so the message has to name
// the right argument as well as the missing field.
TEST(ExportRecords, BookContentWritesKeysInOrderAndTheCommandRefusesBadArguments) {
    ExportBookContent content{"B", {{"C", "regular", {{"Scene 1", "", "none"}}}, {"E", "regular", {}}}};
    EXPECT_EQ(json::dump(json::to_json(content)),
              R"({"book_name":"B","chapters":[{"name":"C","chapter_type":"regular","scenes":[)"
              R"({"name":"Scene 1","html":"","scene_type":"none"}]},{"name":"E","chapter_type":"regular","scenes":[]}]})");

    pagora::testing::CommandCalls calls;
    register_export_commands(calls.registry);
    json::Json settings = required_settings();
    settings.erase("fontSize");
    pagora::testing::Answer answer =
        calls.call("generate_pdf", {{"content", json::to_json(content)}, {"settings", settings}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.message(), "invalid args `settings` for command `generate_pdf`: missing field `fontSize`");
    answer = calls.call("generate_pdf", {{"content", {{"book_name", "B"}}}, {"settings", required_settings()}});
    EXPECT_EQ(answer.message(), "invalid args `content` for command `generate_pdf`: missing field `chapters`");
}

// The values cover one, two and three digits and both ends of the byte range, and the last check
// places the array inside an object.
TEST(ExportRecords, BytesAreWrittenAsAnArrayOfNumbers) {
    EXPECT_EQ(json::dump(json::byte_array({})), "[]");
    EXPECT_EQ(json::dump(json::byte_array({37, 80, 0, 255, 9, 100})), "[37,80,0,255,9,100]");
    EXPECT_EQ(json::dump(json::Json{{"a", json::byte_array({1})}}), R"({"a":[1]})");
}

}  // namespace
}  // namespace pagora::exporting
