/*
 * Tests the suggest_canon_entities command on rows written straight into the project's tables with
 * SQL. Small helpers insert the rows, and suggest() flattens each answer to "kind:name:subtitle",
 * so a test compares order and content in one step. The cases cover sorting across kinds, literal
 * matching of special characters, the limits, and what missing or damaged data does to the answer.
 */
#include "bible/bible_fixture.h"

using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using Json = json::Json;

class CanonSuggestions : public BibleTest {
protected:
    // The values are pasted into the SQL unescaped, so they must not contain a single quote. The
    // aliases are JSON text, and the role is left to the column's default, which appears as the
    // subtitle "supporting".
    void character(const std::string& name, const std::string& aliases = "[]") {
        exec("INSERT INTO characters (id, name, aliases) VALUES ('" + new_uuid() + "', '" + name + "', '" + aliases +
             "')");
    }
    void named(const std::string& table, const std::string& name) {
        exec("INSERT INTO " + table + " (id, name) VALUES ('" + new_uuid() + "', '" + name + "')");
    }

    /// "kind:name:subtitle" of every suggestion for `query`.
    std::vector<std::string> suggest(const std::string& query) {
        std::vector<std::string> out;
        for (const Json& entry : ok("suggest_canon_entities", {{"query", query}})) {
            out.push_back(entry["entity_type"].get<std::string>() + ":" + entry["name"].get<std::string>() + ":" +
                          entry["subtitle"].get<std::string>());
        }
        return out;
    }
};

TEST_F(CanonSuggestions, MergesKindsByLowerCasedName) {
    character("Anna");
    named("locations", "Annex");
    // The subtitle depends on the kind: an item shows its type, a world entry its category, an
    // event the name of its timeline, and a location nothing.
    exec("INSERT INTO items (id, name, item_type) VALUES ('" + new_uuid() + "', 'Joanna', 'ring')");
    exec("INSERT INTO world_entries (id, name, category) VALUES ('" + new_uuid() + "', 'annals', 'history')");
    exec("INSERT INTO timelines (id, name) VALUES ('t1', 'Main'); INSERT INTO events (id, timeline_id, name) "
         "VALUES ('e1', 't1', 'Anniversary')");
    named("locations", "ANNA");
    // Lower-cased, the names sort as anna, anna, annals, annex, anniversary, joanna; plain byte
    // order would put "ANNA" first. On the tie the character precedes the location. "Joanna" shows
    // that a match may lie inside a name.
    EXPECT_EQ(suggest("ann"), (std::vector<std::string>{"character:Anna:supporting", "location:ANNA:",
                                                        "world_entry:annals:history", "location:Annex:",
                                                        "event:Anniversary:Main", "item:Joanna:ring"}));
    Json first = ok("suggest_canon_entities", {{"query", "Joanna"}})[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "subtitle", "entity_type"}));
}

TEST_F(CanonSuggestions, AliasesMatchAsStoredTextAndWildcardsAreLiteral) {
    character("Robert", R"(["Bobby"])");
    character("Per%cent");
    character("a_b");
    named("items", "Key");
    EXPECT_EQ(suggest("bobby"), std::vector<std::string>{"character:Robert:supporting"});
    // Each character's stored alias text contains "[", even the default "[]", so all three are
    // found, while the item "Key" is not.
    EXPECT_EQ(suggest("["), (std::vector<std::string>{"character:a_b:supporting", "character:Per%cent:supporting",
                                                      "character:Robert:supporting"}));
    // As SQL wildcards, % and _ would match every row; here each finds just the name that contains
    // it.
    EXPECT_EQ(suggest("%"), std::vector<std::string>{"character:Per%cent:supporting"});
    EXPECT_EQ(suggest("_"), std::vector<std::string>{"character:a_b:supporting"});
    EXPECT_EQ(suggest("\\"), std::vector<std::string>{});
    EXPECT_EQ(suggest("").size(), 4u);
}

TEST_F(CanonSuggestions, TakesTenPerKindAndTwentyInAll) {
    // Names are inserted backwards, from "Hero L" down to "Hero A", so the right first ten cannot
    // come from insertion order.
    for (int index = 0; index < 12; ++index) character("Hero " + std::string(1, static_cast<char>('L' - index)));
    // Adding 10 keeps each number at two digits, so text order equals number order.
    for (int index = 0; index < 12; ++index) named("locations", "Place " + std::to_string(index + 10));
    for (int index = 0; index < 6; ++index) named("items", "Thing " + std::to_string(index));
    std::vector<std::string> found = suggest("");
    // Ten characters, ten locations and six items make 26 candidates, and the cut at 20 removes
    // the items.
    ASSERT_EQ(found.size(), 20u);
    // The ten characters that come first by byte order (A…J), then the locations.
    EXPECT_EQ(found.front(), "character:Hero A:supporting");
    EXPECT_EQ(found[9], "character:Hero J:supporting");
    EXPECT_EQ(found[10], "location:Place 10:");
    EXPECT_EQ(found.back(), "location:Place 19:");
}

TEST_F(CanonSuggestions, EventWithoutTimelineHasAnEmptySubtitleAndBadRowsFailTheWhole) {
    exec("PRAGMA foreign_keys = OFF; INSERT INTO events (id, timeline_id, name) VALUES ('e1', 'gone', 'Storm')");
    EXPECT_EQ(suggest("storm"), std::vector<std::string>{"event:Storm:"});
    // CREATE TABLE AS copies the data without the constraints, which lets the NULL item_type in.
    exec("PRAGMA foreign_keys = OFF; CREATE TABLE i2 AS SELECT * FROM items; DROP TABLE items; "
         "ALTER TABLE i2 RENAME TO items; INSERT INTO items (id, name, item_type) VALUES ('i1', 'Storm glass', NULL)");
    // The event "Storm" still matches, yet one unreadable row fails the entire call instead of
    // being left out.
    Answer failed = call("suggest_canon_entities", {{"query", "storm"}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message(), "Invalid project: Database error: Invalid column type Null at index: 2, name: item_type");
}

}  // namespace
}  // namespace pagora::testing
