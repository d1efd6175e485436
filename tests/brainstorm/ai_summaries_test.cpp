/*
 * Checks the summary command from the stored project to the request sent to the model, and the
 * context builder on its own. The fixture tests summarise a scene, chapter or book and compare the
 * complete user text with an expected string, so spacing and separators count too. Failures must
 * answer with the right error type, and those found while gathering the text must not reach the
 * model. The last test calls build_summary_context with hand-made records and needs no project.
 */
#include <filesystem>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "support/library_instances.h"
#include "brainstorm/ai_summaries.h"
#include "ai_summaries_fixture.h"
#include "database/project_layout.h"
#include "index/index_text.h"

using pagora::db::Character;
using pagora::db::Location;
using pagora::db::Relationship;
using pagora::db::new_uuid;

namespace pagora::brainstorm {
namespace {

using nlohmann::json;
using Reply = testing::BrainstormModelServer::Reply;

using testing::SummaryTest;

// Shared by the scene, chapter and book tests, since all three draw on scene s1. The deleted ch3
// is not listed as a character, but its relationship stays, with "?" for the name. A two-way
// relationship is written with ↔ and a one-way one with →. The line breaks at both ends belong to
// the surrounding prompt.
const std::string context =
    "\n\nCHARACTERS:\n- Mara aka M (protagonist, POV) — A pilot.\n- Oren (antagonist)\n\nRELATIONSHIPS:\n"
    "- ? ↔ Mara (enemy)\n- Mara → Oren (rival): Old debts\n\nLOCATION:\n- Dock (harbour)\n";

TEST_F(SummaryTest, ASceneSendsItsPromptContextAndText) {
    Outcome outcome = summarise("scene", "s1");
    ASSERT_TRUE(outcome.ok) << outcome.answer.dump();
    EXPECT_EQ(outcome.answer, "- Mara lands.");
    auto [system, user] = sent();
    EXPECT_EQ(system, scene_summary_prompt);
    // The comparison above uses the same constant on both sides, so the length is what notices an
    // edit to the prompt.
    EXPECT_EQ(system.size(), 483u);
    EXPECT_EQ(user, "Book: Skies\nChapter: Landing" + context + "\n\n---\n\nSCENE CONTENT:\nMara lands the ship.");
    json body = model.body(0);
    EXPECT_EQ(body["model"], "sum");
    EXPECT_EQ(body["options"]["temperature"], 0.3);
    EXPECT_EQ(body["options"]["num_predict"], 1024);
    EXPECT_EQ(body["options"]["num_ctx"], 4096);
    EXPECT_EQ(body["keep_alive"], "0");
    EXPECT_EQ(body["think"], false);
    EXPECT_FALSE(body.contains("tools"));
}

TEST_F(SummaryTest, ASceneWithoutItsChapterNamesNeitherAndHasNoContextBlock) {
    ASSERT_TRUE(summarise("scene", "s8").ok);
    // The chapter "gone" has no row, so neither its name nor its book's can be found. The scene
    // names no characters or place, so the separator follows the heading directly.
    EXPECT_EQ(sent().second, "Book: Unknown\nChapter: Unknown\n\n---\n\nSCENE CONTENT:\nAlone.");
}

TEST_F(SummaryTest, AChapterSendsTheScenesThatHaveContentByTheirNumbers) {
    write_text("manuscripts/s1.md", "<p>Mara <em>lands</em>.</p><p>Dust.</p>");
    ASSERT_TRUE(summarise("chapter", "c2").ok);
    auto [system, user] = sent();
    EXPECT_EQ(system, chapter_summary_prompt);
    EXPECT_EQ(system.size(), 400u);
    // Scene 2 has no text and no synopsis and is left out, but Scene 3 keeps its number. The
    // expected text is made with the converter itself, so this test does not fix how paragraphs
    // are spaced.
    EXPECT_EQ(user, "Book: Skies\nChapter: Landing" + context + "\n\n---\n\nScene 1 content:\n" +
                        index::html_to_index_text("<p>Mara <em>lands</em>.</p><p>Dust.</p>") +
                        "\n\nScene 3 synopsis: Oren waits.");
}

TEST_F(SummaryTest, ABookUsesChapterSummariesAndCutsLongSceneText) {
    // In UTF-8 "é" takes two bytes, here the 3000th and 3001st, so a cut at 3000 bytes would split
    // it. The expected text drops the whole character and ends after 2999 letters.
    std::string text = std::string(2999, 'a') + "é" + std::string(2000, 'b');
    write_text("manuscripts/s1.md", text);
    ASSERT_TRUE(summarise("book", "b1").ok);
    auto [system, user] = sent();
    EXPECT_EQ(system, book_summary_prompt);
    EXPECT_EQ(system.size(), 480u);
    // Takeoff has a summary, which stands in for its scenes; Landing has none, so its scene texts
    // are used, separated by a line of dashes and without scene numbers.
    EXPECT_EQ(user, "Book: Skies\n" + context + "\n---\n\nChapter \"Takeoff\" summary: Mara leaves.\n\n"
                                                "Chapter \"Landing\" scenes:\n" +
                        std::string(2999, 'a') + "...\n---\nOren waits.");
}

TEST_F(SummaryTest, FailuresAnswerTheirOwnTexts) {
    const std::string invalid = "Invalid project: ";
    struct Case {
        std::string type;
        std::string id;
        std::string project;
        std::string error_type;
        std::string message;  ///< empty: not compared
    };
    // The target type is case-sensitive, so "Book" is unknown. Book b2 does have a chapter, but
    // its only scene is s9, whose path is refused, so nothing is left to summarise. A project id
    // that is not well formed is "invalid", while a new, unused one is "not_found".
    const std::vector<Case> cases = {
        {"Book", "b1", "", "invalid", invalid + "Unknown target type: Book"},
        {"book", "b2", "", "invalid", invalid + "Book has no content to summarise."},
        {"chapter", "nope", "", "not_found", "Project not found at path: nope"},
        {"scene", "s2", "", "invalid", invalid + "Scene has no manuscript content to summarise."},
        // A stored path outside the manuscripts folder reads as an empty scene.
        {"scene", "s9", "", "invalid", invalid + "Scene has no manuscript content to summarise."},
        {"chapter", "c3", "", "invalid", invalid + "Chapter has no scene content or synopses to summarise."},
        {"scene", "s1", "../elsewhere", "invalid", ""},
        {"scene", "s1", new_uuid(), "not_found", ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.type + " " + item.id + " " + item.project);
        Outcome outcome = summarise(item.type, item.id, item.project);
        ASSERT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.answer["type"], item.error_type);
        if (!item.message.empty()) EXPECT_EQ(outcome.answer["message"], item.message);
    }
    // Each of these cases has to fail before a request is sent.
    EXPECT_TRUE(model.seen_bodies().empty());
}

TEST_F(SummaryTest, AWorkingDirectoryWithoutItsDatabaseIsNotCreatedInto) {
    std::string other = new_uuid();
    std::filesystem::path folder = data.path() / "projects" / other;
    std::filesystem::create_directories(folder);
    Outcome outcome = summarise("scene", "s1", other);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.answer["type"], "not_found");
    // Opening a SQLite database can create the file, so the folder must still be empty after the
    // failed call.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(SummaryTest, AModelFailureCarriesTheProvidersText) {
    model.script = [](int) { return Reply{500, R"({"error":"the model is on fire"})"}; };
    Outcome outcome = summarise("scene", "s1");
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.answer["type"], "invalid");
    std::string message = outcome.answer["message"];
    // The prefix is compared exactly, but the provider's own text is only searched for, so its
    // wrapping may vary.
    EXPECT_EQ(message.rfind("Invalid project: AI summary generation failed: API error (500): ", 0), 0u) << message;
    EXPECT_NE(message.find("the model is on fire"), std::string::npos) << message;
}

TEST(SummaryContext, CharactersRelationshipsAndPlaces) {
    workspace::Scene first;
    first.character_ids = R"(["a","b"])";
    first.location_id = "l1";
    workspace::Scene second;
    // The number 5 is not an id and must add nothing. Character a is named by both scenes but
    // listed once, and c is included although only the point of view names it.
    second.character_ids = R"(["a", 5])";
    second.pov_character_id = "c";
    second.location_id = "l1";
    Character a{.id = "a", .name = "Ann", .aliases = "not a list", .role = "minor", .description = " "};
    Character c{.id = "c", .name = "Cy", .aliases = R"(["C","Cee"])", .role = "supporting", .description = "Quiet"};
    // Neither end is in the scenes, so this one is dropped. with_b stays because b is named by the
    // first scene, though b has no character record.
    Relationship unrelated{.character_a_id = "x", .character_b_id = "y", .character_a_name = "X", .character_b_name = "Y"};
    Relationship with_b{.character_a_id = "b", .character_b_id = "x", .type = "ally"};
    Location place{.id = "l1", .name = "Hall", .location_type = "  "};
    // Aliases that are not a JSON list, a blank description and a blank location type are left out
    // along with their punctuation. with_b has no names filled in, so both ends print as "?".
    EXPECT_EQ(build_summary_context({&first, &second}, {c, a}, {unrelated, with_b}, {place}),
              "CHARACTERS:\n- Ann (minor)\n- Cy aka C, Cee (supporting, POV) — Quiet\n\nRELATIONSHIPS:\n"
              "- ? ↔ ? (ally)\n\nLOCATION:\n- Hall");
    // Without scenes nothing is relevant, so the result is empty even though records are passed.
    EXPECT_EQ(build_summary_context({}, {a}, {with_b}, {place}), "");
}

}  // namespace
}  // namespace pagora::brainstorm
