// The built-in templates: the index that list_templates returns, unknown ids and the blank project.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "base/logging.h"
#include "project/app_state.h"
#include "support/command_calls.h"
#include "templates/template_records.h"
#include "templates/template_texts.h"
#include "templates/builtin_templates_fixture.h"

using pagora::project::load_app_state;

namespace pagora::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(BuiltinTemplates, ListTemplatesGivesTheFiveIndexEntriesWithTheirStatedCounts) {
    json::Json entries = ok("list_templates");
    // The loop below indexes entries by position, so a wrong size has to end the test here.
    ASSERT_EQ(entries.size(), 5U) << entries.dump();
    struct Row {
        const char* id;
        const char* name;
        // Follows the order of count_keys: {1, 9, 9, 3, 3, 0, 9} reads as one book, nine chapters,
        // nine scenes, three characters, three locations, no items and nine events. These are
        // figures the index states; this test makes no project.
        std::vector<std::uint32_t> counts;
        std::size_t tags, features;
    };
    const std::vector<Row> expected{
        {"three-act-structure", "Three-Act Structure", {1, 9, 9, 3, 3, 0, 9}, 3, 4},
        {"heros-journey", "Hero's Journey", {1, 12, 13, 5, 4, 1, 12}, 4, 5},
        {"trilogy-arc", "Trilogy Arc", {3, 9, 9, 4, 3, 1, 11}, 3, 4},
        {"murder-mystery", "Murder Mystery", {1, 7, 8, 6, 2, 5, 7}, 4, 6},
        {"fractured-time", "Fractured Time", {1, 7, 7, 4, 3, 2, 7}, 5, 5},
    };
    const std::vector<std::string> count_keys{"book_count",     "chapter_count", "scene_count", "character_count",
                                              "location_count", "item_count",    "event_count"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const json::Json& entry = entries[i];
        SCOPED_TRACE(expected[i].id);
        // Keys are gathered in iteration order and compared as lists, so a field that is added,
        // lost or moved fails the check, even when its value is right.
        std::vector<std::string> keys, preview_keys;
        for (const auto& [key, value] : entry.items()) keys.push_back(key);
        for (const auto& [key, value] : entry["preview"].items()) preview_keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "author", "tags", "preview"}));
        std::vector<std::string> declared = count_keys;
        declared.push_back("features");
        EXPECT_EQ(preview_keys, declared);
        EXPECT_EQ(entry["id"], expected[i].id);
        EXPECT_EQ(entry["name"], expected[i].name);
        EXPECT_EQ(entry["author"], "Pagora");
        EXPECT_EQ(entry["tags"].size(), expected[i].tags);
        EXPECT_EQ(entry["preview"]["features"].size(), expected[i].features);
        for (std::size_t k = 0; k < count_keys.size(); ++k) {
            // JSON numbers compare by value across number types, so 9.0 would equal 9; the type
            // needs a check of its own.
            EXPECT_TRUE(entry["preview"][count_keys[k]].is_number_unsigned());
            EXPECT_EQ(entry["preview"][count_keys[k]], expected[i].counts[k]) << count_keys[k];
        }
    }
    EXPECT_EQ(entries[1]["tags"], json::Json::parse(R"(["fiction","fantasy","adventure","mythology"])"));
    EXPECT_EQ(entries[0]["description"],
              "The classic beginning, middle, and end. Nine chapters across three acts with key turning points, "
              "character archetypes, and a timeline marking every major beat from the opening image to the final "
              "resolution.");
}

TEST_F(BuiltinTemplates, UnknownIdsAreRefusedExactlyAndCreateNothing) {
    // Near misses of real ids: a different letter case, a leading part of an id, nothing at all,
    // an id with a file extension, and the word index. Each must come back unchanged at the end of
    // the message.
    for (std::string id : {"Blank", "three-act", "", "blank.json", "index"}) {
        Answer answer = create(id);
        EXPECT_EQ(answer.value, json::Json({{"type", "invalid"}, {"message", "Invalid project: Unknown template: " + id}}));
    }
    // Checked once after all five attempts: a refusal may leave neither a project folder nor an
    // entry in the recent list.
    EXPECT_EQ(project_folders(), 0U);
    EXPECT_TRUE(load_app_state().recent_projects.empty());
}

TEST_F(BuiltinTemplates, BlankMakesTheSmallestProjectAndLogsItsCounts) {
    std::ostringstream log;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    auto logger = logging::target("app_lib::commands_template");
    logger->sinks().push_back(sink);
    Answer made = create("blank", "Empty");
    // The sink writes into the local stream, so it comes off the logger before any assertion can
    // leave the test. pop_back relies on it still being the last sink.
    logger->sinks().pop_back();
    ASSERT_TRUE(made.ok) << made.value.dump();
    // The logged figures leave out front matter: one chapter and one scene here, against two rows
    // of each in the database below.
    EXPECT_NE(log.str().find("Created project from template 'blank': 1 books, 1 chapters, 1 scenes, 0 characters"),
              std::string::npos)
        << log.str();
    EXPECT_EQ(made.value["name"], "Empty");
    EXPECT_TRUE(made.value["pagora_file_path"].is_null());

    Made project(made.value["working_directory"].get<std::string>());
    // Each of the three empty columns after the name adds just its separator, hence "Book 1|||".
    EXPECT_EQ(project.rows("SELECT name, synopsis, concept, blurb FROM books"), "Book 1|||");
    EXPECT_EQ(project.rows("SELECT name, sort_order, chapter_type FROM chapters ORDER BY sort_order"),
              "Front Matter|0|front_matter,Chapter 1|1|regular");
    EXPECT_EQ(project.rows("SELECT scene_type FROM scenes"), "none,none");
    EXPECT_EQ(project.rows("SELECT name, extra FROM timelines"), R"(Main Timeline|{"color":"#60a5fa"})");
    EXPECT_EQ(project.rows("SELECT name, sort_order, event_date, description FROM events ORDER BY sort_order"),
              "Start|0||,End|1||");
    // rows() prints NULL and empty text alike, so this query settles that both dates are stored as
    // empty text.
    EXPECT_EQ(project.rows("SELECT COUNT(*) FROM events WHERE event_date = ''"), "2");
    for (const char* table : {"characters", "locations", "items", "relationships", "knowledge_entries", "world_entries"}) {
        EXPECT_EQ(project.count(table), 0) << table;
    }
    // Paths are stored relative to the project folder. The front matter scene and the Chapter 1
    // scene each have a file of zero bytes.
    SQLite::Statement paths(project.db, "SELECT manuscript_path FROM scenes");
    int files = 0;
    while (paths.executeStep()) {
        fs::path file = project.directory / paths.getColumn(0).getString();
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(fs::file_size(file), 0U);
        ++files;
    }
    // Without this the loop would also pass on a query that returned no rows.
    EXPECT_EQ(files, 2);
    ASSERT_EQ(load_app_state().recent_projects.size(), 1U);
}

}  // namespace
}  // namespace pagora::testing
