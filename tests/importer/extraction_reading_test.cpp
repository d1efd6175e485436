/*
 * Checks the way from raw reply text to merged records. The first tests hand reply strings to the
 * readers and compare the JSON written back, so field order and default values count as well. The
 * later ones build batches in code, mostly through person() and merge(), and look at which records
 * became one, which field values were kept and how the lists are sorted. For random batches the
 * expected answer comes from ReferenceMerge, a slow merge with simple loops. The last test runs
 * the merge over twenty thousand names and then cancels it part-way.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/extraction_merge.h"
#include "importer/extraction_records.h"
#include "json/record.h"

namespace pagora::importer {
namespace {

// The tags are passed for their type alone: a reply is plain text, so the pointer type is what
// tells parse_reply_array which record to read.
const ExtractedCharacter* const character_tag = nullptr;
const ExtractedRelationship* const relationship_tag = nullptr;

/// Each reply read by its pass's reader, as the JSON of the lists it gave, or "unreadable".
std::string read_characters(const std::string& reply) {
    // An empty list dumps as "[]", which keeps a reply that names nobody apart from one the reader
    // refused.
    auto read = parse_reply_array(reply, character_tag);
    return read ? json::dump(json::to_json(*read)) : "unreadable";
}
std::string read_relationships(const std::string& reply) {
    auto read = parse_reply_array(reply, relationship_tag);
    return read ? json::dump(json::to_json(*read)) : "unreadable";
}
// The world reply is one object holding three lists, so it needs no tag. A list missing from it
// reads as empty, while a list given as null makes the reply unreadable.
std::string read_world(const std::string& reply) {
    auto read = parse_reply_object(reply);
    return read ? json::dump(json::to_json(*read)) : "unreadable";
}

// A record read from nothing but a name. The comparison is by text, so the keys must stand in the
// order the writer gives them. The reader leaves mentions at 0; it is the merge that counts such a
// record as one.
const std::string anna = R"({"name":"Anna","aliases":[],"role":"","description":"","personality":"","appearance":"","mentions":0})";

// Shape may vary: a code fence, an object around the list, unknown keys, or a record written as an
// array of its values. Values may not: null for text, 2.0 or -1 for a count, a string for a list,
// a repeated key or a missing name makes the whole reply unreadable. So does an array of eight
// values, since a character has seven fields.
TEST(ExtractionReplies, AreReadLenientlyInShapeButStrictlyInValues) {
    struct Case {
        const char* reply;
        std::string (*reader)(const std::string&);
        // A std::string, because several rows join their text from anna when the table is built.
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
    // The rows have no names of their own, so a failure prints the reply to show which one it was.
    for (const Case& row : cases) EXPECT_EQ(row.reader(row.reply), row.expected) << row.reply;
}

// The fields are nearly all filled with something other than their default. A field dropped by the
// writer or the reader would otherwise come back equal and go unnoticed.
TEST(ExtractionReplies, RecordsWrittenOutReadBackEqual) {
    // 4294967295 is the largest 32-bit unsigned count, so it would not survive a trip through a
    // signed 32-bit number.
    ExtractedCharacter character{"Anna Grey", {"Jo", "Doc"}, "antagonist", "d", "p", "a", 4294967295U};
    ExtractedRelationship relationship{"A", "B", "custom", "servant of", "d", {{"enemy", "", "the fire"}}};
    ExtractedWorld world{{{"Mill", "building", "d", 2}}, {{"Key", "key", "d", "s", 1}}, {{"Ball", "d", 7}}};
    EXPECT_EQ(*parse_reply_array(json::dump(json::to_json(std::vector{character})), character_tag),
              std::vector{character});
    EXPECT_EQ(*parse_reply_array(json::dump(json::to_json(std::vector{relationship})), relationship_tag),
              std::vector{relationship});
    EXPECT_EQ(*parse_reply_object(json::dump(json::to_json(world))), world);
}

// Text without a fence is just trimmed. The last row has no line break after the language word and
// no closing fence, and still gives "[2]".
TEST(ExtractionReplies, CodeFencesAreStripped) {
    EXPECT_EQ(strip_code_fence("\n```json\n[1]\n```\n"), "[1]");
    EXPECT_EQ(strip_code_fence("```\n{}\n```"), "{}");
    EXPECT_EQ(strip_code_fence("  [] "), "[]");
    EXPECT_EQ(strip_code_fence("```json [2]"), "[2]");
}

// --- merge ---------------------------------------------------------------------------

ExtractedCharacter person(std::string name, std::string role = "", std::vector<std::string> aliases = {},
                          std::uint32_t mentions = 0) {
    // The record takes aliases before role, the reverse of the parameters here. The three empty
    // strings are description, personality and appearance.
    return {std::move(name), std::move(aliases), std::move(role), "", "", "", mentions};
}

// Keeps the list's order, so one comparison checks both which characters are left and how they
// were sorted.
std::vector<std::string> names_of(const std::vector<ExtractedCharacter>& characters) {
    std::vector<std::string> out;
    for (const auto& character : characters) out.push_back(character.name);
    return out;
}

// Takes the batches by value, so the caller's own stay as they were and can be given to
// ReferenceMerge afterwards. One list of empty name sets serves for all three name arguments,
// which leaves the merging of records as the thing under test.
ExtractionResult merge(ExtractionBatches batches, std::size_t chapters = 0) {
    ChapterNameSets none(chapters);
    return merge_extraction_batches(batches, none, none, none, chapters);
}

// Two names match when the words of one stand side by side and in the same order inside the other.
// Case and outer blanks don't count, also for letters such as Ä. Parts of words are not enough, so
// "Ann" misses "Joanna", and an empty name does not match "Anna".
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
    // Each pair is tried both ways round, because the merge may meet the shorter name first or
    // last.
    for (const Case& row : cases) {
        EXPECT_EQ(names_match(row.a, row.b), row.match) << row.a << " / " << row.b;
        EXPECT_EQ(names_match(row.b, row.a), row.match) << row.b << " / " << row.a;
    }
}

// The first record met keeps its name and takes in later matches. Anna, Boris and Cora are each
// met twice and Joanna once, so Joanna sorts last although she came before Cora.
TEST(ExtractionMerge, CharactersMergeIntoTheFirstMatch) {
    ExtractionBatches batches;
    batches.characters = {{person("Anna", "minor"), person("Boris", "supporting")},
                          {person("Anna Grey", "antagonist", {"He", " the ", "J", "I", "Jo", "Doc"}),
                           person("Boris Ivanov", "protagonist"), person("Joanna")},
                          {person("Cora", "Minor"), person("Cora", "antagonist")}};
    ExtractionResult result = merge(batches);
    ASSERT_EQ(names_of(result.characters), (std::vector<std::string>{"Anna", "Boris", "Cora", "Joanna"}));
    // The role "minor" gives way to a later "antagonist", whereas "supporting" and the capitalised
    // "Minor" below stay as first read.
    EXPECT_EQ(result.characters[0].role, "antagonist");
    EXPECT_EQ(result.characters[0].mentions, 2U);
    // Pronouns, articles and single letters are dropped from the aliases, after trimming and
    // whatever their case: " the " and "He" both go.
    EXPECT_EQ(result.characters[0].aliases, (std::vector<std::string>{"Jo", "Doc"}));
    EXPECT_EQ(result.characters[1].role, "supporting");
    EXPECT_EQ(result.characters[2].role, "Minor");
    EXPECT_EQ(result.characters[3].mentions, 1U);
}

// A count of 0 is taken as one mention, so Low has 1 + 1 = 2. Mid also has 2 and stays behind Low,
// which was met first.
TEST(ExtractionMerge, MentionsAddWithSaturationAndSortStably) {
    ExtractionBatches batches;
    batches.characters = {{person("Low", "", {}, 1), person("Max", "", {}, 4294967290U)},
                          {person("Max", "", {}, 100), person("Low", "", {}, 0), person("Mid", "", {}, 2)}};
    ExtractionResult result = merge(batches);
    ASSERT_EQ(names_of(result.characters), (std::vector<std::string>{"Max", "Low", "Mid"}));
    // 4294967290 + 100 does not fit in 32 bits. The sum stops at the largest value; wrapping round
    // would give 94 and still sort Max first, so the order alone would not show it.
    EXPECT_EQ(result.characters[0].mentions, 4294967295U);
    EXPECT_EQ(result.characters[1].mentions, 2U);
}

// Later records fill some empty fields but don't replace text that is there: the item takes "iron"
// as its description, and the event keeps "first".
TEST(ExtractionMerge, WorldRecordsAndRelationships) {
    ExtractionBatches batches;
    batches.items = {{{"Key", "", "", "", 0}}, {{"The Key", "weapon", "iron", "opens it", 0}}};
    batches.locations = {{{"Mill", "", "", 0}}, {{"Old Mill", "building", "by the river", 0}}};
    batches.events = {{{"Harvest Ball", "first", 0}}, {{"The Harvest Ball at the Mill", "later", 1}}};
    // Boris and Anna is the same pair as Anna and Boris, so "rival" is dropped and the first type
    // stays. Ann is not Anna by whole words, which keeps the third relationship separate.
    batches.relationships = {{{"Anna", "Boris", "ally", "", "", {}}, {"Boris", "Anna", "rival", "", "", {}}},
                             {{"Ann", "Joanna", "friend", "", "", {}}}};
    ExtractionResult result = merge(batches);
    ASSERT_EQ(result.items.size(), 1U);
    // The item type stays empty though the later record says "weapon". The location type below
    // behaves differently and is filled in.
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

// A chapter stays in if any one of its three sets has a name. Chapter 0 has none, so out[0] is
// chapter 1, and readers must go by chapter_index and not by position. Names are not merged here:
// "Anna" and "Anna Grey" both stay.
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

/// The merge's rules one record at a time against every kept one: the oracle of the indexed merge.
struct ReferenceMerge {
    // Compares name with name, kept alias with new name, and kept name with new alias. Two aliases
    // are not compared with each other, so two people who share nothing but a nickname stay apart.
    static bool character_matches(const ExtractedCharacter& kept, const std::vector<std::string>& kept_aliases,
                                  const ExtractedCharacter& next) {
        if (names_match(kept.name, next.name)) return true;
        for (const std::string& alias : kept_aliases) {
            if (names_match(alias, next.name)) return true;
        }
        for (const std::string& alias : next.aliases) {
            if (names_match(kept.name, alias)) return true;
        }
        return false;
    }

    // Returns one line per kept character, such as "anna:old mill,grey,", in the order first met.
    // Mentions and roles are left out.
    static std::vector<std::string> characters(const std::vector<std::vector<ExtractedCharacter>>& batches) {
        std::vector<ExtractedCharacter> kept;
        std::vector<std::vector<std::string>> aliases;
        for (const auto& batch : batches) {
            for (const ExtractedCharacter& next : batch) {
                // The search stops at the first match, so a record that fits two kept ones goes to
                // the earlier, and those two are not joined.
                std::size_t index = 0;
                while (index < kept.size() && !character_matches(kept[index], aliases[index], next)) ++index;
                if (index == kept.size()) {
                    // A new character's aliases are taken as they are, even if some match one
                    // another.
                    kept.push_back(next);
                    aliases.push_back(next.aliases);
                    continue;
                }
                // An alias is added unless it matches one already held, so "old mill" is not added
                // beside "mill". The list grows inside the loop, so later aliases of the same
                // record are checked against earlier ones too, and added aliases take part in
                // later matching.
                for (const std::string& alias : next.aliases) {
                    bool known = std::any_of(aliases[index].begin(), aliases[index].end(),
                                             [&](const std::string& old) { return names_match(old, alias); });
                    if (!known) aliases[index].push_back(alias);
                }
            }
        }
        std::vector<std::string> out;
        for (std::size_t index = 0; index < kept.size(); ++index) {
            std::string line = kept[index].name + ":";
            for (const std::string& alias : aliases[index]) line += alias + ",";
            out.push_back(line);
        }
        return out;
    }

    // Keeps the first of each pair as "a|b", in the order met, with both directions counted as the
    // same pair.
    static std::vector<std::string> pairs(const std::vector<std::vector<ExtractedRelationship>>& batches) {
        std::vector<std::pair<std::string, std::string>> kept;
        for (const auto& batch : batches) {
            for (const ExtractedRelationship& next : batch) {
                bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const auto& pair) {
                    return (names_match(pair.first, next.character_a) && names_match(pair.second, next.character_b)) ||
                           (names_match(pair.first, next.character_b) && names_match(pair.second, next.character_a));
                });
                if (!duplicate) kept.emplace_back(next.character_a, next.character_b);
            }
        }
        std::vector<std::string> out;
        for (const auto& [a, b] : kept) out.push_back(a + "|" + b);
        return out;
    }
};

TEST(ExtractionMerge, IndexedMergeAgreesWithOneByOneComparison) {
    // Few words, so names overlap often: runs, equal names, empty names, and names past the indexed length.
    const std::vector<std::string> words{"anna", "grey", "the", "mill", "ANNA", "old", ""};
    // The seed is fixed and the standard defines this generator's numbers, so a failing round
    // fails again on the next run.
    std::mt19937 random(11);
    auto name = [&] {
        // About one name in twenty gets 9 to 11 words, the others 0 to 3. The empty word in the
        // list can also leave doubled or outer blanks.
        std::size_t count = random() % 20 == 0 ? 9 + random() % 3 : random() % 4;
        std::string out;
        for (std::size_t index = 0; index < count; ++index) out += (index ? " " : "") + words[random() % words.size()];
        return out;
    };
    for (int round = 0; round < 30; ++round) {
        ExtractionBatches batches;
        for (int batch = 0; batch < 3; ++batch) {
            std::vector<ExtractedCharacter> characters;
            std::vector<ExtractedRelationship> relationships;
            std::vector<ExtractedLocation> locations;
            for (int record = 0; record < 12; ++record) {
                std::vector<std::string> aliases;
                for (std::size_t alias = random() % 3; alias > 0; --alias) aliases.push_back(name());
                characters.push_back(person(name(), "", aliases));
                // Braces evaluate their values from left to right, which fixes which draw becomes
                // which side of the pair.
                relationships.push_back({name(), name(), "ally", "", "", {}});
                locations.push_back({name(), "", "", 0});
            }
            batches.characters.push_back(characters);
            batches.relationships.push_back(relationships);
            batches.locations.push_back(locations);
        }
        ExtractionResult result = merge(batches);
        std::vector<std::string> characters;
        for (const ExtractedCharacter& character : result.characters) {
            std::string line = character.name + ":";
            for (const std::string& alias : character.aliases) line += alias + ",";
            characters.push_back(line);
        }
        // The stop aliases leave the result only, after the merge.
        std::vector<std::string> expected = ReferenceMerge::characters(batches.characters);
        // The merge sorts by mentions and the oracle keeps the order met, so both sides are sorted
        // by text before they are compared.
        std::sort(characters.begin(), characters.end());
        std::vector<std::string> without_stop_words;
        for (std::string line : expected) {
            // The line can be cut at ':' and ',' because none of the words contains either.
            std::string kept = line.substr(0, line.find(':') + 1);
            std::string rest = line.substr(line.find(':') + 1);
            // Each alias ends with a comma, so "grey,the," gives "grey", then "the", and the loop
            // ends when nothing is left.
            for (std::size_t at; (at = rest.find(',')) != std::string::npos; rest.erase(0, at + 1)) {
                std::string alias = rest.substr(0, at);
                std::string lower = normalise_entity_name(alias);
                // Of the words used here "the" is the one stop word, and the length test drops
                // empty aliases. The alias is kept in its own spelling, not in lower case.
                if (lower.size() >= 2 && lower != "the") kept += alias + ",";
            }
            without_stop_words.push_back(kept);
        }
        std::sort(without_stop_words.begin(), without_stop_words.end());
        EXPECT_EQ(characters, without_stop_words) << "round " << round;

        std::vector<std::string> pairs;
        for (const ExtractedRelationship& relationship : result.relationships) {
            pairs.push_back(relationship.character_a + "|" + relationship.character_b);
        }
        // Compared without sorting: relationships must come out in the order first met.
        EXPECT_EQ(pairs, ReferenceMerge::pairs(batches.relationships)) << "round " << round;
        std::vector<std::string> locations;
        for (const ExtractedLocation& location : result.locations) locations.push_back(location.name);
        // Locations have no aliases, so the character oracle, given bare names, works out their
        // merge as well.
        std::vector<std::vector<ExtractedCharacter>> as_characters;
        for (const auto& batch : batches.locations) {
            std::vector<ExtractedCharacter> named;
            for (const ExtractedLocation& location : batch) named.push_back(person(location.name));
            as_characters.push_back(named);
        }
        std::vector<std::string> expected_locations;
        for (const std::string& line : ReferenceMerge::characters(as_characters)) {
            expected_locations.push_back(line.substr(0, line.find(':')));
        }
        std::sort(locations.begin(), locations.end());
        std::sort(expected_locations.begin(), expected_locations.end());
        EXPECT_EQ(locations, expected_locations) << "round " << round;
    }
}

// The names all share "Person" and "Smith", so an index by single words finds twenty thousand
// candidates for either. The numbers keep them apart, since 7 and 70 are different words.
TEST(ExtractionMerge, TwentyThousandNamesMergeAndACancelStopsTheMerge) {
    ExtractionBatches batches;
    batches.characters.emplace_back();
    batches.relationships.emplace_back();
    for (int index = 0; index < 20000; ++index) {
        std::string name = "Person " + std::to_string(index) + " Smith";
        batches.characters.back().push_back(person(name, "", {"P" + std::to_string(index)}));
        batches.relationships.back().push_back({name, "Person " + std::to_string(index + 1) + " Smith", "ally", "", "", {}});
    }
    // "Person 7" is a run of words in "Person 7 Smith" alone, so the count stays at 20000. It sits
    // in the same batch, which shows that records merge within a batch too.
    batches.characters.back().push_back(person("Person 7"));
    ChapterNameSets none;
    ExtractionResult result = merge_extraction_batches(batches, none, none, none, 0);
    EXPECT_EQ(result.characters.size(), 20000u);
    // The one repeated name has the most mentions, so it sorts first.
    EXPECT_EQ(result.characters[0].name, "Person 7 Smith");
    EXPECT_EQ(result.characters[0].mentions, 2u);
    EXPECT_EQ(result.relationships.size(), 20000u);

    // Stop arrives part-way through: the merge looks at the flag as it goes and gives up.
    int looks = 0;
    // The flag reads false three times and true on the fourth look. A count of exactly 4 means the
    // merge did not ask again after that.
    EXPECT_THROW(merge_extraction_batches(batches, none, none, none, 0, [&] { return ++looks > 3; }), ExtractionCancelled);
    EXPECT_EQ(looks, 4);
}

}  // namespace
}  // namespace pagora::importer
