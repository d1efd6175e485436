#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importer/extraction_merge.h"
#include "importer/extraction_records.h"

namespace pagora::importer {
namespace {

const ExtractedCharacter* const character_tag = nullptr;
const ExtractedRelationship* const relationship_tag = nullptr;

/// Each reply read by its pass's reader, as the JSON of the lists it gave, or "unreadable".
std::string read_characters(const std::string& reply) {
    auto read = parse_reply_array(reply, character_tag);
    return read ? json::dump(json::to_json(*read)) : "unreadable";
}
std::string read_relationships(const std::string& reply) {
    auto read = parse_reply_array(reply, relationship_tag);
    return read ? json::dump(json::to_json(*read)) : "unreadable";
}
std::string read_world(const std::string& reply) {
    auto read = parse_reply_object(reply);
    return read ? json::dump(json::to_json(*read)) : "unreadable";
}

const std::string anna = R"({"name":"Anna","aliases":[],"role":"","description":"","personality":"","appearance":"","mentions":0})";

TEST(ExtractionReplies, AreReadLenientlyInShapeButStrictlyInValues) {
    struct Case {
        const char* reply;
        std::string (*reader)(const std::string&);
        std::string expected;
    } cases[] = {
        {"```json\n[]\n```", read_characters, "[]"},
        {"  ```\n[{\"name\":\"Anna\"}]\n```  ", read_characters, "[" + anna + "]"},
        {"No named characters appear in this excerpt.", read_characters, "unreadable"},
        {R"([{"name":"A","appearance":null}])", read_characters, "unreadable"},
        {R"([{"name":"A","mentions":2.0}])", read_characters, "unreadable"},
        {R"([{"name":"A","mentions":-1}])", read_characters, "unreadable"},
        {R"([{"name":"A","aliases":"Al"}])", read_characters, "unreadable"},
        {R"([{"name":"A","name":"B"}])", read_characters, "unreadable"},
        {R"([{"role":"minor"}])", read_characters, "unreadable"},
        {R"({"characters":[{"name":"Anna","x":1,"y":{"z":[1,2]}}]})", read_characters, "[" + anna + "]"},
        {R"([["Anna"]])", read_characters, "[" + anna + "]"},
        {R"([["A",[],"","","","",0,1]])", read_characters, "unreadable"},
        {R"(Note [draft]: [{"name":"Anna"}])", read_characters, "unreadable"},
        {"", read_characters, "unreadable"},
        // Records without a name after trimming never reach the lists.
        {R"([{"name":"  "},{"name":"Anna"}])", read_characters, "[" + anna + "]"},
        {R"([{"character_a":"A","character_b":" "}])", read_relationships, "[]"},
        {R"([{"character_a":"A"}])", read_relationships, "unreadable"},
        {R"([{"character_a":"A","character_b":"B"}] [{"character_a":"C","character_b":"D"}])", read_relationships,
         "unreadable"},
        {R"([{"character_a":"A","character_b":"B"}])", read_relationships,
         R"([{"character_a":"A","character_b":"B","relationship_type":"","label":"","description":"","changes":[]}])"},
        {R"({"locations":[{"name":"Mill"}]})", read_world,
         R"({"locations":[{"name":"Mill","location_type":"","description":"","mentions":0}],"items":[],"events":[]})"},
        {R"({"locations":null})", read_world, "unreadable"},
        {R"({})", read_world, R"({"locations":[],"items":[],"events":[]})"},
        {R"({"events":[{"name":"Ball","chapter_index":null},{"name":"Fire"}]})", read_world,
         R"({"locations":[],"items":[],"events":[{"name":"Ball","description":"","chapter_index":null},)"
         R"({"name":"Fire","description":"","chapter_index":null}]})"},
        {R"({"events":[{"name":"Ball","chapter_index":"2"}]})", read_world, "unreadable"},
    };
    for (const Case& row : cases) EXPECT_EQ(row.reader(row.reply), row.expected) << row.reply;
}

TEST(ExtractionReplies, RecordsWrittenOutReadBackEqual) {
    ExtractedCharacter character{"Anna Grey", {"Jo", "Doc"}, "antagonist", "d", "p", "a", 4294967295U};
    ExtractedRelationship relationship{"A", "B", "custom", "servant of", "d", {{"enemy", "", "the fire"}}};
    ExtractedWorld world{{{"Mill", "building", "d", 2}}, {{"Key", "key", "d", "s", 1}}, {{"Ball", "d", 7}}};
    EXPECT_EQ(*parse_reply_array(json::dump(json::to_json(std::vector{character})), character_tag),
              std::vector{character});
    EXPECT_EQ(*parse_reply_array(json::dump(json::to_json(std::vector{relationship})), relationship_tag),
              std::vector{relationship});
    EXPECT_EQ(*parse_reply_object(json::dump(json::to_json(world))), world);
}

TEST(ExtractionReplies, CodeFencesAreStripped) {
    EXPECT_EQ(strip_code_fence("\n```json\n[1]\n```\n"), "[1]");
    EXPECT_EQ(strip_code_fence("```\n{}\n```"), "{}");
    EXPECT_EQ(strip_code_fence("  [] "), "[]");
    EXPECT_EQ(strip_code_fence("```json [2]"), "[2]");
}

// --- merge ---------------------------------------------------------------------------

ExtractedCharacter person(std::string name, std::string role = "", std::vector<std::string> aliases = {},
                          std::uint32_t mentions = 0) {
    return {std::move(name), std::move(aliases), std::move(role), "", "", "", mentions};
}

std::vector<std::string> names_of(const std::vector<ExtractedCharacter>& characters) {
    std::vector<std::string> out;
    for (const auto& character : characters) out.push_back(character.name);
    return out;
}

ExtractionResult merge(ExtractionBatches batches, std::size_t chapters = 0) {
    ChapterNameSets none(chapters);
    return merge_extraction_batches(batches, none, none, none, chapters);
}

TEST(ExtractionMerge, NamesMatchByWholeWordRuns) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {
        {"Anna", "Anna Grey", true},     {" ANNA ", "anna", true},           {"Anne", "Anne Marsh", true},
        {"Grey", "Anna Grey", true},     {"Ann", "Joanna", false},           {"Ann–Boris", "Anna–Boris", false},
        {"Harvest Ball", "The Harvest Ball at the Mill", true},            {"Anna Grey", "Grey Anna", false},
        {"Ärzte", "ÄRZTE", true},        {"", "Anna", false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(names_match(row.a, row.b), row.match) << row.a << " / " << row.b;
        EXPECT_EQ(names_match(row.b, row.a), row.match) << row.b << " / " << row.a;
    }
}

TEST(ExtractionMerge, CharactersMergeIntoTheFirstMatch) {
    ExtractionBatches batches;
    batches.characters = {{person("Anna", "minor"), person("Boris", "supporting")},
                          {person("Anna Grey", "antagonist", {"He", " the ", "J", "I", "Jo", "Doc"}),
                           person("Boris Ivanov", "protagonist"), person("Joanna")},
                          {person("Cora", "Minor"), person("Cora", "antagonist")}};
    ExtractionResult result = merge(batches);
    ASSERT_EQ(names_of(result.characters), (std::vector<std::string>{"Anna", "Boris", "Cora", "Joanna"}));
    EXPECT_EQ(result.characters[0].role, "antagonist");
    EXPECT_EQ(result.characters[0].mentions, 2U);
    EXPECT_EQ(result.characters[0].aliases, (std::vector<std::string>{"Jo", "Doc"}));
    EXPECT_EQ(result.characters[1].role, "supporting");
    EXPECT_EQ(result.characters[2].role, "Minor");
    EXPECT_EQ(result.characters[3].mentions, 1U);
}

TEST(ExtractionMerge, MentionsAddWithSaturationAndSortStably) {
    ExtractionBatches batches;
    batches.characters = {{person("Low", "", {}, 1), person("Max", "", {}, 4294967290U)},
                          {person("Max", "", {}, 100), person("Low", "", {}, 0), person("Mid", "", {}, 2)}};
    ExtractionResult result = merge(batches);
    ASSERT_EQ(names_of(result.characters), (std::vector<std::string>{"Max", "Low", "Mid"}));
    EXPECT_EQ(result.characters[0].mentions, 4294967295U);
    EXPECT_EQ(result.characters[1].mentions, 2U);
}

TEST(ExtractionMerge, WorldRecordsAndRelationships) {
    ExtractionBatches batches;
    batches.items = {{{"Key", "", "", "", 0}}, {{"The Key", "weapon", "iron", "opens it", 0}}};
    batches.locations = {{{"Mill", "", "", 0}}, {{"Old Mill", "building", "by the river", 0}}};
    batches.events = {{{"Harvest Ball", "first", 0}}, {{"The Harvest Ball at the Mill", "later", 1}}};
    batches.relationships = {{{"Anna", "Boris", "ally", "", "", {}}, {"Boris", "Anna", "rival", "", "", {}}},
                             {{"Ann", "Joanna", "friend", "", "", {}}}};
    ExtractionResult result = merge(batches);
    ASSERT_EQ(result.items.size(), 1U);
    EXPECT_EQ(result.items[0].item_type, "");
    EXPECT_EQ(result.items[0].description, "iron");
    EXPECT_EQ(result.items[0].mentions, 2U);
    ASSERT_EQ(result.locations.size(), 1U);
    EXPECT_EQ(result.locations[0].location_type, "building");
    ASSERT_EQ(result.events.size(), 1U);
    EXPECT_EQ(result.events[0].description, "first");
    ASSERT_EQ(result.relationships.size(), 2U);
    EXPECT_EQ(result.relationships[0].relationship_type, "ally");
    EXPECT_EQ(result.relationships[1].relationship_type, "friend");
}

TEST(ExtractionMerge, ChapterEntitiesLeaveOutChaptersWithoutNames) {
    ChapterNameSets characters{{}, {"Anna", "Anna Grey"}, {}};
    ChapterNameSets locations{{}, {}, {"Mill"}};
    ChapterNameSets items(3);
    std::vector<ChapterEntities> out = clone_chapter_entity_sets(characters, locations, items, 3);
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(out[0].chapter_index, 1U);
    EXPECT_EQ(out[0].character_names, (std::vector<std::string>{"Anna", "Anna Grey"}));
    EXPECT_EQ(out[1].chapter_index, 2U);
    EXPECT_EQ(out[1].location_names, (std::vector<std::string>{"Mill"}));
}

}  // namespace
}  // namespace pagora::importer
