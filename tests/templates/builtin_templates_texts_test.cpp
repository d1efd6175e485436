// The seven built-in template texts, read strictly.
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "templates/template_records.h"
#include "templates/template_texts.h"
#include "templates/builtin_templates_fixture.h"

namespace pagora::testing {
namespace {

// Each id names an embedded text stored as "/" + id + ".json". The index lists five entries, so
// not all seven of these are in it.
const std::vector<std::string> builtin_ids{"blank",          "three-act-structure", "heros-journey", "trilogy-arc",
                                           "murder-mystery", "fractured-time",      "blackthorn-affair"};

// Gives an empty string for an asset that is not there, so the caller's one check on emptiness
// catches a missing text as well as an empty one.
std::string embedded(const std::string& file) {
    const templates::texts::Asset* asset = templates::texts::find_asset("/" + file);
    if (!asset) return {};
    return std::string(reinterpret_cast<const char*>(asset->data), asset->size);
}

/// Parses with a reader that refuses a key repeated within one object.
bool has_duplicate_key(const std::string& text, std::string& where) {
    // One set of keys for each object still open, innermost last. The same key in a nested or
    // neighbouring object is therefore no repeat: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
    std::vector<std::set<std::string>> open;
    bool duplicate = false;
    // A plain parse would accept a repeated key without a word, so the keys are watched as they
    // are read.
    nlohmann::json::parser_callback_t check = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) open.emplace_back();
        if (event == Event::object_end && !open.empty()) open.pop_back();
        if (event == Event::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second) {
            duplicate = true;
            where = parsed.get<std::string>();
        }
        // True keeps the value just read; false would drop it from the result.
        return true;
    };
    (void)nlohmann::json::parse(text, check);
    return duplicate;
}

TEST_F(BuiltinTemplates, EveryBuiltInTextPassesTheStrictReaderAndHasNoRepeatedKey) {
    std::vector<std::string> files = builtin_ids;
    files.push_back("index");
    for (const std::string& id : files) {
        SCOPED_TRACE(id);
        std::string text = embedded(id + ".json");
        ASSERT_FALSE(text.empty());
        std::string where;
        EXPECT_FALSE(has_duplicate_key(text, where)) << "repeated key " << where;
        if (id == "index") {
            EXPECT_EQ(templates::parse_template_index(text).size(), 5U);
            EXPECT_EQ(nlohmann::json::parse(text)[0]["file"], "three-act-structure.json");
        } else {
            EXPECT_NO_THROW(templates::parse_template(text));
        }
    }
}

}  // namespace
}  // namespace pagora::testing
