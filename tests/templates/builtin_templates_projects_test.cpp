// Projects made from each built-in template.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "project/app_state.h"
#include "support/command_calls.h"
#include "templates/template_records.h"
#include "templates/template_texts.h"
#include "templates/builtin_templates_fixture.h"

using pagora::project::load_app_state;

namespace pagora::testing {
namespace {

namespace fs = std::filesystem;

// What one template should produce. An empty chapters, characters or events string means that list
// is not compared for this template, while timelines is compared for each one. The row counts are
// checked in every case.
struct Expected {
    std::string id;
    // books, chapters, scenes, characters, locations, items, relationships, timelines, events, knowledge, world
    std::vector<std::int64_t> counts;
    std::string chapters;    ///< regular chapter names in book and chapter order
    std::string characters;  ///< name|role in template order
    std::string timelines;   ///< name|extra
    std::string events;      ///< name|event_date, in template order
};

// Built on the first call and kept for the run. The table drives the loop over templates, and its
// size is also the expected length of the recent list, so a new row extends both checks.
const std::vector<Expected>& expected_projects() {
    static const std::vector<Expected> table{
        {"blank", {1, 1, 1, 0, 0, 0, 0, 1, 2, 0, 0}, "Chapter 1", "", R"(Main Timeline|{"color":"#60a5fa"})",
         "Start|,End|"},
        {"three-act-structure",
         {1, 9, 9, 3, 3, 0, 2, 1, 9, 6, 0},
         "Opening Image,Inciting Incident,First Act Turn,Rising Action,Midpoint,Complications,Second Act Turn,Climax,"
         "Resolution",
         "The Protagonist|protagonist,The Antagonist|antagonist,The Mentor|supporting",
         R"(Story Timeline|{"color":"#60a5fa"})",
         "Opening Image|,Inciting Incident|,First Act Turn|,Rising Action|,Midpoint|,Complications|,Second Act Turn|,"
         "Climax|,Resolution|"},
        {"heros-journey",
         {1, 12, 13, 6, 4, 1, 4, 1, 12, 8, 0},
         "The Ordinary World,The Call to Adventure,Refusal of the Call,Meeting the Mentor,Crossing the Threshold,"
         "Tests, Allies, and Enemies,Approach to the Inmost Cave,The Ordeal,Reward (Seizing the Sword),The Road Back,"
         "Resurrection,Return with the Elixir",
         "The Hero|protagonist,The Mentor|supporting,The Herald|supporting,The Threshold Guardian|supporting,"
         "The Shapeshifter|supporting,The Shadow|antagonist",
         R"(The Hero's Journey|{"color":"#60a5fa"})",
         "Ordinary World|,Call to Adventure|,Refusal of the Call|,Meeting the Mentor|,Crossing the Threshold|,"
         "Tests, Allies, Enemies|,Approach to the Cave|,The Ordeal|,Reward|,The Road Back|,Resurrection|,"
         "Return with the Elixir|"},
        {"trilogy-arc",
         {3, 9, 9, 4, 3, 1, 3, 1, 11, 8, 0},
         "Opening,Midpoint,Climax,Aftermath,Fracture,Fall,Regrouping,Final Push,Resolution",
         "The Protagonist|protagonist,The Antagonist|antagonist,The Ally|supporting,The Mentor|supporting",
         R"(Series Timeline|{"color":"#60a5fa"})",
         "Series Start|Year 0,Book 1: Discovery|Year 1,Book 1: Revelation|,Book 1: Pyrrhic Victory|,"
         "Book 2: Aftermath|Year 2,Book 2: Fracture|,Book 2: Devastation|,Book 3: Regrouping|Year 3,"
         "Book 3: Convergence|,Book 3: Final Resolution|,Series End|Year 4"},
        {"murder-mystery",
         {1, 7, 8, 6, 2, 5, 6, 1, 7, 13, 0},
         "The Gathering,The Body,Means, Motive, Opportunity,Following the Trail,The Twist,Closing the Net,The Reveal",
         "",
         R"(The Investigation|{"color":"#f87171"})",
         "The Gathering|Friday evening,The Murder|Friday, 11pm,First Interviews|Saturday morning,"
         "The Investigation Deepens|Saturday afternoon,The Twist|Saturday evening,Closing the Net|Sunday morning,"
         "The Reveal|Sunday afternoon"},
        {"fractured-time",
         {1, 7, 7, 4, 3, 2, 3, 2, 7, 7, 0},
         "",
         "",
         R"(Past (Chronological)|{"color":"#a78bfa"},Present Day|{"color":"#60a5fa"})",
         "The Good Times|Summer 2004,Growing Tension|Autumn 2004,The Fracture|December 2004,The Aftermath|Early 2005,"
         "The Letter Found|,Digging Into the Past|,The Truth Revealed|"},
        {"blackthorn-affair",
         {1, 9, 16, 7, 5, 5, 9, 3, 14, 21, 2},
         "",
         "",
         R"(The Investigation|{"color":"#f87171"},The Expedition (1899)|{"color":"#a78bfa"},)"
         R"(Altered Timeline|{"color":"#fb923c"})",
         ""},
    };
    return table;
}

TEST_F(BuiltinTemplates, EachTemplateMakesTheProjectItsTableDescribes) {
    // Must stay in the order of Expected::counts, because position t picks both the table and its
    // expected count.
    const std::vector<std::string> tables{"books",     "chapters",      "scenes",    "characters",
                                          "locations", "items",         "relationships", "timelines",
                                          "events",    "knowledge_entries", "world_entries"};
    for (const Expected& want : expected_projects()) {
        SCOPED_TRACE(want.id);
        // The id doubles as the project name, so the projects made in this one scratch home all
        // have different names.
        Answer made = create(want.id, want.id);
        ASSERT_TRUE(made.ok) << made.value.dump();
        Made project(made.value["working_directory"].get<std::string>());
        for (std::size_t t = 0; t < tables.size(); ++t) {
            // Positions 1 and 2 are chapters and scenes, whose expected counts leave out front
            // matter. For trilogy-arc, with 3 books, the 9 stated chapters become 9 + 3 = 12 rows,
            // and the scenes likewise.
            std::int64_t extra = (t == 1 || t == 2) ? want.counts[0] : 0;  // a front matter chapter and scene per book
            EXPECT_EQ(project.count(tables[t]), want.counts[t] + extra) << tables[t];
        }
        EXPECT_EQ(project.count("chapters WHERE chapter_type = 'front_matter' AND name = 'Front Matter'"), want.counts[0]);
        if (!want.chapters.empty()) {
            // Sorting by book first keeps the chapters of a series together, one book after
            // another. A comma inside a name, as in "Tests, Allies, and Enemies", looks the same
            // as the row separator, so the count above is what fixes the number of chapters.
            EXPECT_EQ(project.rows("SELECT c.name FROM chapters c JOIN books b ON b.id = c.book_id "
                                   "WHERE c.chapter_type = 'regular' ORDER BY b.sort_order, c.sort_order"),
                      want.chapters);
        }
        if (!want.characters.empty()) {
            // Ordering by rowid stands for the order in which the rows were inserted, which is
            // expected to be the template's own.
            EXPECT_EQ(project.rows("SELECT name, role FROM characters ORDER BY rowid"), want.characters);
        }
        EXPECT_EQ(project.rows("SELECT name, extra FROM timelines ORDER BY rowid"), want.timelines);
        if (!want.events.empty()) {
            // An event without a date prints as its name and a bare separator, as in "Climax|",
            // whether the column holds NULL or empty text.
            EXPECT_EQ(project.rows("SELECT name, COALESCE(event_date, '') FROM events ORDER BY sort_order"), want.events);
        }
        // Every scene but front matter has its file; no built-in template has event links.
        EXPECT_EQ(project.count("event_links"), 0);
        // The query has no filter, so the files of front matter scenes are checked along with the
        // rest.
        SQLite::Statement paths(project.db, "SELECT manuscript_path FROM scenes");
        while (paths.executeStep()) EXPECT_TRUE(fs::exists(project.directory / paths.getColumn(0).getString()));
    }
    // The projects of all seven templates pile up in the same scratch home, so the recent list
    // must hold one entry for each.
    EXPECT_EQ(load_app_state().recent_projects.size(), expected_projects().size());
}

TEST_F(BuiltinTemplates, TheNamedDetailsOfEachTemplateSurviveInstantiation) {
    auto project_of = [&](const std::string& id) {
        Answer made = create(id, id);
        // ASSERT_TRUE returns without a value and cannot be used in a lambda that returns one. A
        // failed creation is therefore only recorded here, and the next line still runs.
        EXPECT_TRUE(made.ok) << made.value.dump();
        return std::make_unique<Made>(made.value["working_directory"].get<std::string>());
    };

    auto blackthorn = project_of("blackthorn-affair");
    // Follows the branch from the timeline to its event and on to the timeline that holds the
    // event. The result shows that Altered Timeline splits off at The Fracture, an event of The
    // Investigation.
    EXPECT_EQ(blackthorn->rows("SELECT e.name, t.name FROM timelines a JOIN events e ON e.id = a.branch_from_event_id "
                               "JOIN timelines t ON t.id = e.timeline_id WHERE a.name = 'Altered Timeline'"),
              "The Fracture|The Investigation");
    // Exactly one of the three timelines branches; the other two stand alone.
    EXPECT_EQ(blackthorn->rows("SELECT COUNT(*) FROM timelines WHERE branch_from_event_id IS NOT NULL"), "1");
    // The inner join drops locations without a parent, leaving three rooms that each lie in an
    // estate. The next query covers the two top-level places, and 3 + 2 gives the five locations
    // in the table above.
    EXPECT_EQ(blackthorn->rows("SELECT l.location_type, p.location_type FROM locations l JOIN locations p "
                               "ON p.id = l.parent_id ORDER BY l.rowid"),
              "room|estate,room|estate,room|estate");
    EXPECT_EQ(blackthorn->rows("SELECT location_type FROM locations WHERE parent_id IS NULL ORDER BY rowid"),
              "estate,excavation");
    EXPECT_EQ(blackthorn->rows("SELECT COUNT(*) FROM items WHERE requires_resolution = 1"), "5");
    EXPECT_EQ(blackthorn->rows("SELECT COUNT(*) FROM knowledge_entries WHERE entity_type = 'item'"), "4");
    EXPECT_EQ(blackthorn->rows("SELECT category FROM world_entries ORDER BY rowid"), "Magic Systems,History & Lore");
    // Eight distinct types among nine relationships, so one type occurs twice.
    EXPECT_EQ(blackthorn->rows("SELECT DISTINCT type FROM relationships ORDER BY type"),
              "ally,child,employer,enemy,friend,mentor,rival,suspect");
    // A lower bound, so dates may be added to further events. Rows with a NULL date do not count,
    // because comparing NULL with <> is never true in SQL.
    EXPECT_GE(blackthorn->count("events WHERE event_date <> ''"), 8);
    EXPECT_EQ(blackthorn->rows("SELECT name, extra FROM timelines WHERE name = 'The Investigation'"),
              R"(The Investigation|{"color":"#f87171"})");
    // Every scene of the demonstration holds text of several paragraphs; front matter stays empty.
    SQLite::Statement scenes(blackthorn->db,
                             "SELECT s.manuscript_path, s.word_count, c.chapter_type FROM scenes s "
                             "JOIN chapters c ON c.id = s.chapter_id");
    int written = 0;
    while (scenes.executeStep()) {
        std::ifstream in(blackthorn->directory / scenes.getColumn(0).getString());
        std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing file would read as empty too; the test above is the one that checks that the
        // files exist.
        if (scenes.getColumn(2).getString() == "front_matter") {
            EXPECT_TRUE(html.empty());
            continue;
        }
        ++written;
        std::size_t paragraphs = 0;
        // Counts bare opening tags, so a paragraph tag with attributes would not be counted.
        // Starting the next search at at + 1 moves past the current match and lets the loop end.
        for (std::size_t at = html.find("<p>"); at != std::string::npos; at = html.find("<p>", at + 1)) ++paragraphs;
        EXPECT_GE(paragraphs, 3U) << html.substr(0, 80);
        // This is the word count stored with the scene, not one worked out from the file.
        EXPECT_GT(scenes.getColumn(1).getInt(), 60);
        EXPECT_EQ(html.find("<script"), std::string::npos);
    }
    // Matches the 16 scenes in the table above and proves that the loop did reach the written
    // scenes.
    EXPECT_EQ(written, 16);

    auto mystery = project_of("murder-mystery");
    // The roles add up to 1 + 1 + 4 = 6, the number of characters in the table above.
    EXPECT_EQ(mystery->rows("SELECT role, COUNT(*) FROM characters GROUP BY role ORDER BY role"),
              "minor|1,protagonist|1,supporting|4");
    // Five rows come back and the project has five items, so each item requires resolution.
    EXPECT_EQ(mystery->rows("SELECT item_type FROM items WHERE requires_resolution = 1 ORDER BY rowid"),
              "weapon,clue,key,red_herring,evidence");
    // The second column is 1 when there is no parent, so the room is a top-level location here and
    // not a child of the estate.
    EXPECT_EQ(mystery->rows("SELECT location_type, parent_id IS NULL FROM locations ORDER BY rowid"), "estate|1,room|1");
    EXPECT_EQ(mystery->rows("SELECT entity_type, COUNT(*) FROM knowledge_entries GROUP BY entity_type ORDER BY 1"),
              "character|11,item|2");
    // Two scenes in this chapter account for the template having eight scenes in seven chapters.
    EXPECT_EQ(mystery->rows("SELECT COUNT(*) FROM scenes s JOIN chapters c ON c.id = s.chapter_id "
                            "WHERE c.name = 'Means, Motive, Opportunity'"),
              "2");

    auto fractured = project_of("fractured-time");
    EXPECT_EQ(fractured->rows("SELECT role, COUNT(*) FROM characters GROUP BY role ORDER BY role"),
              "foil|1,protagonist|2,supporting|1");
    // Knowledge entries without an event, or whose event has no timeline, would fall out of the
    // inner joins. Since 4 + 3 = 7 is the full count in the table above, each entry is tied to an
    // event on one of the two timelines.
    EXPECT_EQ(fractured->rows("SELECT t.name, COUNT(DISTINCT k.id) FROM knowledge_entries k JOIN events e "
                              "ON e.id = k.event_id JOIN timelines t ON t.id = e.timeline_id GROUP BY t.name ORDER BY 1"),
              "Past (Chronological)|4,Present Day|3");
    EXPECT_GE(fractured->count("scenes WHERE scene_type = 'flashback'"), 3);
    // At least one regular scene must be left without a location or an event. The chapter type
    // filter keeps front matter scenes from satisfying this by themselves.
    EXPECT_GE(fractured->count("scenes s JOIN chapters c ON c.id = s.chapter_id WHERE c.chapter_type = 'regular' "
                               "AND (s.location_id IS NULL OR s.event_id IS NULL)"),
              1);

    auto journey = project_of("heros-journey");
    EXPECT_EQ(journey->rows("SELECT name, item_type FROM items"), "The Mentor's Gift|talisman");
    // Compares the stored text, so it depends on an empty list being written exactly as []. With a
    // single item in the project, two scenes refer to lists that are not empty.
    EXPECT_EQ(journey->count("scenes WHERE item_ids <> '[]'"), 2);
    // Zero rows means that each of the 13 regular scenes has both an event and a point-of-view
    // character; either one missing would make the count rise.
    EXPECT_EQ(journey->count("scenes s JOIN chapters c ON c.id = s.chapter_id WHERE c.chapter_type = 'regular' AND "
                             "(s.event_id IS NULL OR s.pov_character_id IS NULL)"),
              0);
}

}  // namespace
}  // namespace pagora::testing
