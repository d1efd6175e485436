/*
 * Runs the reading tools against a real project database and folder, and compares their replies
 * with exact text. The usual path is exec to change rows, then run, which opens a new connection,
 * wraps the name and arguments in a tool call and returns the result by value. Manuscript tests
 * also write prose files, since the scene rows hold only paths. One test goes through the command
 * registry instead, to cover the developer commands that run read and write tools and build
 * labels. Rows, files and registered commands must be in place before the call that uses them.
 */
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bible/bible_fixture.h"
#include "tools/read_tools.h"
#include "tools/tool_dev_commands.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;

namespace pagora::testing {
namespace {

// Holds the two helpers that the tests share; the database, working_dir and registry come from
// BibleTest.
class ReadTools : public BibleTest {
protected:
    // The connection lives for one call only, so a tool sees what exec has committed and nothing
    // carries over from an earlier run. The next call therefore also meets any table that a test
    // has dropped in between.
    tools::ToolResult run(const std::string& name, const JsonValue& arguments) {
        SQLite::Database connection = open_db();
        return tools::execute_read_tool(connection, working_dir, ProviderToolCall{"c", name, arguments}, std::nullopt);
    }

    // The scenes cover the different outline lines: s1 has no synopsis and no point of view, s2
    // has both and is marked stale, s3 has only a point of view, and s4 has only a synopsis.
    // Parents are inserted before the rows that refer to them, so the order also holds when
    // foreign keys are enforced. Changing a row here changes the expected text in OutlineByScope.
    void seed_outline() {
        exec("INSERT INTO characters (id, name) VALUES ('mara', 'Mara');"
             "INSERT INTO books (id, name, sort_order, synopsis) VALUES ('b1', 'Tides', 0, 'A flood.');"
             "INSERT INTO books (id, name, sort_order) VALUES ('b2', 'Second Shore', 1);"
             "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES"
             " ('fm', 'b1', 'Book Pages', 0, 'front_matter'), ('c1', 'b1', 'Arrival', 1, 'regular'),"
             " ('c2', 'b2', 'Return', 0, 'regular');"
             "UPDATE chapters SET summary = 'She comes.' WHERE id = 'c1';"
             "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis, pov_character_id, synopsis_stale)"
             " VALUES ('s1', 'c1', 0, 'manuscripts/s1.md', '', NULL, 0),"
             " ('s2', 'c1', 1, 'manuscripts/s2.md', 'The dock.', 'mara', 1),"
             " ('s3', 'c1', 2, 'manuscripts/s3.md', '', 'mara', 0),"
             " ('s4', 'c2', 0, 'manuscripts/s4.md', 'Home.', NULL, 0);");
    }
};

// Each scope must succeed, even one that finds no book, because the tool then returns the whole
// outline.
TEST_F(ReadTools, OutlineByScope) {
    seed_outline();
    // The parts follow the seed rows: a synopsis or summary in italics where there is one, a tag
    // on the front matter chapter, and a warning after the stale synopsis. Scene 1 is left out as
    // it has nothing to show, but numbering still counts it.
    const std::string first =
        "# Tides\n_A flood._\n\n## Book Pages [Front Matter]\n\n## Arrival\n_She comes._\n"
        "  - Scene 2 (POV: Mara): The dock. [synopsis may be outdated — read_manuscript for current content]\n"
        "  - Scene 3 (POV: Mara)\n\n";
    const std::string second = "# Second Shore\n\n## Return\n  - Scene 1: Home.\n\n";
    // "book:2" picks by position and "book: shore " by part of a name, after trimming and without
    // regard to case. "book:" and "book:0" give the first book, and "book:book:1" works because
    // the repeated prefix is removed. "Book:1" has the wrong case, so it is no book scope at all,
    // and "book:9" and "book:none" find nothing; these three return both books.
    const std::pair<const char*, std::string> cases[] = {
        {"", first + second},          {"book:2", second},      {"book:9", first + second},
        {"book:", first},              {"Book:1", first + second}, {"book: shore ", second},
        {"book:book:1", first},        {"book:0", first},       {"book:none", first + second},
    };
    for (const auto& [scope, text] : cases) {
        tools::ToolResult result = run("read_outline", {{"scope", scope}});
        EXPECT_TRUE(result.success) << scope;
        EXPECT_EQ(result.message, text) << scope;
        // An outline is about no single entity, so the optional fields stay empty.
        EXPECT_FALSE(result.entity_type || result.entity_id || result.entity_name || result.data);
    }
}

// Null arguments stand for no scope. The tool fails only while there is no book, and a book
// without chapters gives a heading and a blank line.
TEST_F(ReadTools, OutlineOfAnEmptyProjectFails) {
    tools::ToolResult result = run("read_outline", nullptr);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "No project structure found");
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0)");
    EXPECT_EQ(run("read_outline", nullptr).message, "# Tides\n\n");
}

TEST_F(ReadTools, ListEntities) {
    exec("INSERT INTO characters (id, name) VALUES ('t', 'Tom'), ('m', 'Mara');");
    // Success depends on the type being known, not on rows being found. "item" and "location" have
    // no rows and succeed, while "Character" fails on its capital letter. The empty object has no
    // entity_type, which is reported as ''.
    const std::pair<JsonValue, std::pair<bool, const char*>> cases[] = {
        {{{"entity_type", "character"}}, {true, "2 characters found: Mara, Tom"}},
        {{{"entity_type", "item"}}, {true, "No items found in this project."}},
        {{{"entity_type", "location"}}, {true, "No locations found in this project."}},
        {{{"entity_type", "Character"}}, {false, "Unknown entity type: 'Character'. Use character, location, or item."}},
        {JsonValue::object(), {false, "Unknown entity type: ''. Use character, location, or item."}},
    };
    for (const auto& [arguments, outcome] : cases) {
        tools::ToolResult result = run("list_entities", arguments);
        EXPECT_EQ(result.success, outcome.first) << arguments.dump();
        EXPECT_EQ(result.message, outcome.second) << arguments.dump();
        EXPECT_EQ(result.tool_name, "list_entities");
    }
}

TEST_F(ReadTools, WorldBuildingByNameOrCategory) {
    // w1 and w2 spell their category differently, which lets the "MAGIC" case show that both are
    // found.
    exec("INSERT INTO world_entries (id, name, category, content) VALUES"
         " ('w1', 'Tides', 'Magic', 'The sea remembers.'), ('w2', 'Ash', 'magic', ''), ('w3', 'Coin', 'trade', 'Shells.')");
    struct Case {
        JsonValue arguments;
        bool success;
        std::string message;
    };
    // The first case gives both arguments and gets Tides, so name is looked at first. In the
    // category listing Ash comes before Tides although it was inserted later, and its empty
    // content becomes a placeholder. In the last case neither value is usable: the name is empty
    // and the category is a number.
    const Case cases[] = {
        {{{"name", "TIDES"}, {"category", "trade"}}, true, "# Tides (Magic)\n\nThe sea remembers."},
        {{{"name", "Ash"}}, true, "# Ash (magic)\n\n*No content yet.*"},
        {{{"name", "Storm"}}, false, "World entry 'Storm' not found"},
        {{{"category", "MAGIC"}}, true, "## World Building: MAGIC\n\n### Ash\n*No content yet.*\n\n### Tides\nThe sea remembers."},
        {{{"category", "war"}}, false, "No world entries found in category 'war'"},
        {{{"name", ""}, {"category", 3}}, false, "Provide either a 'name' or 'category' parameter."},
    };
    for (const auto& [arguments, succeeded, message] : cases) {
        tools::ToolResult result = run("read_world_building", arguments);
        EXPECT_EQ(result.success, succeeded) << arguments.dump();
        EXPECT_EQ(result.message, message) << arguments.dump();
    }
    tools::ToolResult by_name = run("read_world_building", {{"name", "tides"}});
    // The lookup was for "tides", but the result carries the stored spelling "Tides" and the row's
    // id.
    EXPECT_EQ(by_name.entity_type, std::optional<std::string>("world_entry"));
    EXPECT_EQ(by_name.entity_id, std::optional<std::string>("w1"));
    EXPECT_EQ(by_name.entity_name, std::optional<std::string>("Tides"));
    tools::ToolResult by_category = run("read_world_building", {{"category", "trade"}});
    EXPECT_EQ(by_category.entity_type, std::optional<std::string>("world_entry"));
    // A category listing may hold more than one entry, so no id or name is given even when, as
    // here, just one matches.
    EXPECT_FALSE(by_category.entity_id || by_category.entity_name);
}

// An empty section is a failure for this tool, unlike list_entities, where an empty list succeeds.
// An unknown scope such as "Characters" gives the same message as a known but empty one, so the
// message does not tell the two apart.
TEST_F(ReadTools, StoryBibleSectionsFailWhenEmpty) {
    for (const char* scope : {"", "Characters", "characters", "full"}) {
        tools::ToolResult result = run("read_story_bible", {{"scope", scope}});
        EXPECT_FALSE(result.success) << scope;
        EXPECT_EQ(result.message, "No structural data found in this project.") << scope;
    }
    exec("INSERT INTO characters (id, name, role) VALUES ('m', 'Mara', 'protagonist')");
    EXPECT_EQ(run("read_story_bible", {{"scope", "Characters"}}).message, "No structural data found in this project.");
    tools::ToolResult shown = run("read_story_bible", {{"scope", "characters"}});
    EXPECT_TRUE(shown.success);
    // Only the presence of the name is checked, which leaves the layout of the section free to
    // change.
    EXPECT_NE(shown.message.find("Mara"), std::string::npos) << shown.message;
    EXPECT_TRUE(run("read_story_bible", nullptr).success);
}

// Emptiness and failure need different replies: a missing table must not look like a project
// without items.
TEST_F(ReadTools, FailuresAreReportedNotTakenForEmptiness) {
    exec("DROP TABLE items");
    tools::ToolResult listed = run("list_entities", {{"entity_type", "item"}});
    EXPECT_FALSE(listed.success);
    EXPECT_TRUE(listed.message.starts_with("Database error: ")) << listed.message;
    // The error text has to name the table, so that the reply shows what went wrong.
    EXPECT_NE(listed.message.find("items"), std::string::npos) << listed.message;

    exec("DROP TABLE world_entries");
    tools::ToolResult category = run("read_world_building", {{"category", "magic"}});
    EXPECT_FALSE(category.success);
    EXPECT_EQ(category.message, "Database error: no such table: world_entries");

    tools::ToolResult unknown = run("Read_Outline", nullptr);
    // The failure comes back as a normal result with the name as it was sent, not as an exception.
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.tool_name, "Read_Outline");
    EXPECT_EQ(unknown.message, "Unknown read tool: Read_Outline");
}

// Checks how read_entity finds a character, item or location, which sections it prints, and how it
// answers when the name is unknown.
TEST_F(ReadTools, ReadEntityProfiles) {
    // Relationship r1 has two phases split by the Wedding event, and r2 has a single phase. Mara
    // is the first side of r1 and Robert the second, so reading both profiles shows that a
    // relationship is found from either side.
    exec(R"(
INSERT INTO characters (id, name, aliases, role, backstory, goals) VALUES
  ('rob', 'Robert', '["Bobby"]', 'protagonist', 'A sailor.', 'Find the key.'),
  ('mara', 'Mara', '[]', 'supporting', '', ''), ('tom', 'Tom', '[]', 'minor', '', '');
INSERT INTO timelines (id, name, sort_order) VALUES ('t', 'Main', 0);
INSERT INTO events (id, timeline_id, name, sort_order) VALUES ('wed', 't', 'Wedding', 0);
INSERT INTO relationships (id, character_a_id, character_b_id, type, label, bidirectional) VALUES
  ('r1', 'mara', 'rob', 'ally', 'crew', 1), ('r2', 'rob', 'tom', 'rival', '', 1);
INSERT INTO relationship_phases (id, relationship_id, type, label, start_event_id, end_event_id, sort_order) VALUES
  ('p1', 'r1', 'friend', 'shipmates', NULL, 'wed', 0), ('p2', 'r1', 'ally', '', 'wed', NULL, 1),
  ('p3', 'r2', 'rival', 'only phase', NULL, NULL, 0);
INSERT INTO items (id, name, item_type, description, requires_resolution, resolved_in_scene_id) VALUES
  ('key', 'Key', 'tool', 'Brass.', 1, NULL);
INSERT INTO locations (id, name, aliases, mood) VALUES ('dock', 'Dock', '["Old Pier"]', 'grey');
)");
    // A relationship with several phases is told as a sequence, where a missing start or end event
    // reads as "start" or "end". With one phase the relationship's own type and label are used: r2
    // shows "rival" and its empty label, not "only phase".
    const std::string robert =
        "# Robert\n**Role:** protagonist\n**Backstory:** A sailor.\n**Motivations & Beliefs:** Find the key.\n"
        "**Relationships:**\n- Mara — friend: shipmates (start → Wedding), then ally (Wedding → end)\n- Tom (rival: )";
    // An unknown name still counts as success, and this note tells the model how to go on without
    // bringing the lookup up with the user.
    const std::string missing_note =
        " does not exist in this project. Do NOT mention this lookup to the user — just answer based on what you "
        "know or use list_entities to see what exists.";
    struct Case {
        JsonValue arguments;
        bool success;
        std::string message;
    };
    // Names match without regard to case, and the start of an alias is enough: "bob" finds Bobby,
    // "obby" does not. "%" is taken as plain text, not as a wildcard. A fields array limits the
    // sections; "Role" and 3 match none and leave the heading alone, while a plain string is
    // ignored and gives the full profile. An item keeps its resolution line even when only the
    // description is asked for. The last case shows that a missing name is reported before an
    // unknown type.
    const Case cases[] = {
        {{{"entity_type", "character"}, {"name", "robert"}}, true, robert},
        {{{"entity_type", "character"}, {"name", "bob"}}, true, robert},
        {{{"entity_type", "character"}, {"name", "obby"}}, true, "Character 'obby'" + missing_note},
        {{{"entity_type", "character"}, {"name", "%"}}, true, "Character '%'" + missing_note},
        {{{"entity_type", "character"}, {"name", "Robert"}, {"fields", {"role"}}}, true, "# Robert\n**Role:** protagonist"},
        {{{"entity_type", "character"}, {"name", "Robert"}, {"fields", {"Role", 3}}}, true, "# Robert"},
        {{{"entity_type", "character"}, {"name", "Robert"}, {"fields", "role"}}, true, robert},
        {{{"entity_type", "character"}, {"name", "Mara"}, {"fields", {"relationships"}}}, true,
         "# Mara\n**Relationships:**\n- Robert — friend: shipmates (start → Wedding), then ally (Wedding → end)"},
        {{{"entity_type", "item"}, {"name", "KEY"}, {"fields", {"description"}}}, true,
         "# Key\n**Description:** Brass.\n**Resolution:** UNRESOLVED (requires resolution)"},
        {{{"entity_type", "item"}, {"name", "Lamp"}}, true, "Item 'Lamp'" + missing_note},
        {{{"entity_type", "location"}, {"name", "old"}}, true, "# Dock\n**Mood:** grey"},
        {{{"entity_type", "Character"}, {"name", "Robert"}}, false,
         "Unknown entity type: 'Character'. Use character, location, or item."},
        {{{"entity_type", "Character"}, {"name", ""}}, false, "Missing required field: name"},
    };
    for (const auto& [arguments, succeeded, message] : cases) {
        tools::ToolResult result = run("read_entity", arguments);
        EXPECT_EQ(result.tool_name, "read_entity");
        EXPECT_EQ(result.success, succeeded) << arguments.dump();
        EXPECT_EQ(result.message, message) << arguments.dump();
        EXPECT_FALSE(result.data);
    }
    tools::ToolResult bob = run("read_entity", {{"entity_type", "character"}, {"name", "bob"}});
    EXPECT_EQ(bob.entity_type, std::optional<std::string>("character"));
    // The alias leads to the character's own id and stored name, not to the text that was searched
    // for.
    EXPECT_EQ(bob.entity_id, std::optional<std::string>("rob"));
    EXPECT_EQ(bob.entity_name, std::optional<std::string>("Robert"));
    // Success is true for a hit and for a miss, so the absent id is what tells a caller that
    // nothing was found.
    EXPECT_FALSE(run("read_entity", {{"entity_type", "character"}, {"name", "obby"}}).entity_id);

    // Without the relationship tables the profile is still returned, only without that section,
    // while a missing items table makes list_entities fail.
    exec("DROP TABLE relationship_phases; DROP TABLE relationships");
    EXPECT_EQ(run("read_entity", {{"entity_type", "character"}, {"name", "Mara"}}).message, "# Mara\n**Role:** supporting");
}

// The commands have to be registered before ok can call them. dev_run_tool takes read and write
// tools alike, so one command covers both kinds here.
TEST_F(ReadTools, DevSeamsRunToolsAndLabels) {
    tools::register_tool_dev_commands(registry);
    exec("INSERT INTO characters (id, name) VALUES ('m', 'Mara')");
    // Shared base for the three calls: both context ids are present but null, and each call copies
    // it before adding its tool and arguments.
    const json::Json no_context = {{"bookId", nullptr}, {"sceneId", nullptr}};
    json::Json read = no_context;
    read.update({{"toolName", "list_entities"}, {"arguments", {{"entity_type", "character"}}}});
    // The comparison is on the dumped string, so the order of the fields counts and unset optional
    // values must appear as null. The word "characters" stays plural for a count of 1.
    EXPECT_EQ(ok("dev_run_tool", read).dump(),
              R"({"tool_name":"list_entities","success":true,"message":"1 characters found: Mara",)"
              R"("entity_type":null,"entity_id":null,"entity_name":null,"data":null})");
    json::Json write = no_context;
    write.update({{"toolName", "delete_scene"}, {"arguments", {{"chapter_name", "1"}, {"scene_number", 2.0}}}});
    // The number 2.0 is a floating-point value and is not accepted as a scene number, so the call
    // stops at the argument check and reports the fields as missing.
    EXPECT_EQ(ok("dev_run_tool", write)["message"], "Missing required fields: chapter_name, scene_number");
    json::Json unknown = no_context;
    unknown.update({{"toolName", "Create_Character"}, {"arguments", nullptr}});
    // Write tool names are case-sensitive too, and the name is rejected before the null arguments
    // matter.
    EXPECT_EQ(ok("dev_run_tool", unknown)["message"], "Unknown tool: Create_Character");
    EXPECT_EQ(ok("dev_tool_label", {{"toolName", "read_entity"}, {"arguments", {{"entity_type", "character"}, {"name", "Mara"}}}}),
              json::Json("Reading character \"Mara\""));
}

// Covers both ways to read prose: a whole chapter under a shared budget, and one scene through
// windows chosen by offset. The error replies follow at the end.
TEST_F(ReadTools, ManuscriptWindowsAndTheChapterBudget) {
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0);"
         "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES ('c1', 'b1', 'Arrival', 0, 'regular'),"
         " ('c2', 'b1', 'Long', 1, 'regular'), ('c3', 'b1', 'Empty', 2, 'regular');"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) VALUES"
         " ('s1', 'c1', 0, 'manuscripts/s1.md', ''), ('s2', 'c1', 1, 'manuscripts/s2.md', 'The dock'),"
         " ('s3', 'c1', 2, 'manuscripts/s3.md', ''), ('l1', 'c2', 0, 'manuscripts/l1.md', ''),"
         " ('e1', 'c3', 0, '../../x.md', '');");
    // The folder must exist first, as opening an ofstream in a missing folder fails without an
    // exception by default.
    std::filesystem::create_directories(working_dir / "manuscripts");
    // Sizes are checked to the byte, so the text is written in binary mode. The stream is a
    // temporary and is flushed and closed before the next statement.
    auto write = [&](const std::string& relative, const std::string& text) {
        std::ofstream(working_dir / relative, std::ios::binary) << text;
    };
    write("manuscripts/s1.md", std::string(11000, 'a'));
    write("manuscripts/s2.md", std::string(2000, 'b'));
    write("manuscripts/s3.md", "<p>third</p>");
    // 30,000 bytes with a two-byte character across byte 12,000.
    write("manuscripts/l1.md", std::string(11999, 'x') + "\xC3\xA9" + std::string(17999, 'y'));
    write("x.md", "<p>outside</p>");

    tools::ToolResult whole = run("read_manuscript", {{"chapter_name", "Arrival"}});
    EXPECT_TRUE(whole.success);
    EXPECT_EQ(whole.entity_type, std::optional<std::string>("chapter"));
    EXPECT_EQ(whole.entity_id, std::optional<std::string>("c1"));
    // The budget counts prose only: 11,000 bytes of scene 1 plus 1,000 of scene 2 make 12,000. The
    // cut scene gets "..." and the offset to resume from. Scene 3 is named in the range "3-3", and
    // its empty synopsis reads as "No synopsis".
    EXPECT_EQ(whole.message, "## Arrival\n\n### Scene 1\n" + std::string(11000, 'a') + "\n\n### Scene 2\n" +
                                 std::string(1000, 'b') +
                                 "...\n\n[Scene 2 truncated at character 1000 of 2000. Use read_manuscript with "
                                 "chapter_name=\"Arrival\", scene_number=2, offset=1000 to continue.]\n\n"
                                 "[CONTENT CONTINUES: Scenes 3-3 not included due to length. To read them, call "
                                 "read_manuscript with chapter_name=\"Arrival\" and scene_number for each.\n\n"
                                 "Unread scene summaries:\n- Scene 3: No synopsis]");

    // The end of the truncation notice, used below to tell a window that stops early from one that
    // reaches the end of the scene.
    const std::string truncation = "to continue reading.)*";
    tools::ToolResult first = run("read_manuscript", {{"chapter_name", "Long"}, {"scene_number", 1}});
    // A 12,000-byte window would keep the first byte of the two-byte character and lose the
    // second, leaving broken UTF-8. The window therefore ends at 11,999, and a caller who follows
    // the notice misses nothing.
    EXPECT_EQ(first.message, "## Long — Scene 1\n\n" + std::string(11999, 'x') +
                                 "\n\n*(Content truncated at character 11999 of 30000. Use read_manuscript with "
                                 "chapter_name: \"Long\", scene_number: 1, offset: 11999 to continue reading.)*");
    EXPECT_EQ(first.entity_type, std::optional<std::string>("scene"));
    tools::ToolResult second = run("read_manuscript", {{"chapter_name", "Long"}, {"scene_number", 1}, {"offset", 12000}});
    // The requested offset falls inside the character, so reading starts one byte earlier and the
    // heading says 11999. In the literal, "y" is not a hexadecimal digit and so ends the \xA9
    // escape. A failure prints just the first 60 bytes, since the whole message is thousands long.
    EXPECT_TRUE(second.message.starts_with("## Long — Scene 1 (continued from offset 11999)\n\n\xC3\xA9y")) << second.message.substr(0, 60);
    EXPECT_TRUE(second.message.ends_with(truncation));
    tools::ToolResult third = run("read_manuscript", {{"chapter_name", "Long"}, {"scene_number", 1}, {"offset", 24000}});
    EXPECT_TRUE(third.message.starts_with("## Long — Scene 1 (continued from offset 24000)\n\n"));
    EXPECT_FALSE(third.message.ends_with(truncation));
    // The size check proves that the last window holds exactly the remaining 30,000 - 24,000 =
    // 6,000 bytes and nothing after them.
    EXPECT_EQ(third.message.size(), std::string("## Long — Scene 1 (continued from offset 24000)\n\n").size() + 6000);
    // Offsets count from 0, so 30,000 is one past the last byte. Despite the word "characters",
    // the total is in bytes: the two-byte character counts twice.
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "Long"}, {"scene_number", 1}, {"offset", 30000}}).message,
              "Offset 30000 is past the end of the scene (30000 characters total)");

    // A stored path outside the manuscripts folder reads as a missing file.
    tools::ToolResult outside = run("read_manuscript", {{"chapter_name", "Empty"}, {"scene_number", 1}});
    // A scene without prose is a valid answer, so the call succeeds with a hint on how to add
    // text, but it carries no entity type.
    EXPECT_TRUE(outside.success);
    EXPECT_EQ(outside.message, "## Empty — Scene 1\n\n*This scene exists but has no content yet. Use write_scene or "
                               "replace_scene_content to add prose.*");
    EXPECT_FALSE(outside.entity_type);
    // Scene 3 did not fit in the chapter reply but can be read by its number, as that reply
    // advises. Its paragraph tags are removed.
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "Arrival"}, {"scene_number", 3}}).message, "## Arrival — Scene 3\n\nthird");
    // The reply gives the number of scenes, so the caller can pick one that exists.
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "Arrival"}, {"scene_number", 4}}).message,
              "Scene 4 not found in 'Arrival' (has 3 scenes)");
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "Nowhere"}}).message, "Chapter 'Nowhere' not found");
    EXPECT_EQ(run("read_manuscript", nullptr).message, "Missing required field: chapter_name");
}

// Shows the other outcome of the chapter budget: a scene left out whole instead of cut.
TEST_F(ReadTools, ManuscriptBudgetLeavesOutASceneWithoutRoom) {
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0);"
         "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES ('c1', 'b1', 'Arrival', 0, 'regular');"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) VALUES"
         " ('s1', 'c1', 0, 'manuscripts/s1.md', ''), ('s2', 'c1', 1, 'manuscripts/s2.md', 'The dock');");
    std::filesystem::create_directories(working_dir / "manuscripts");
    std::ofstream(working_dir / "manuscripts/s1.md", std::ios::binary) << std::string(11900, 'a');
    std::ofstream(working_dir / "manuscripts/s2.md", std::ios::binary) << std::string(500, 'b');
    // Scene 1 takes 11,900 bytes and leaves 100, while scene 2 needs 500. In the test above 1,000
    // free bytes were enough for a cut piece, but here the scene is only listed, with its
    // synopsis. The chapter is asked for as "1", and the reply uses its real name so that the
    // suggested call works.
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "1"}}).message,
              "## Arrival\n\n### Scene 1\n" + std::string(11900, 'a') +
                  "\n\n[CONTENT CONTINUES: Scenes 2-2 not included due to length. To read them, call read_manuscript "
                  "with chapter_name=\"Arrival\" and scene_number for each.\n\nUnread scene summaries:\n- Scene 2: The dock]");
}

}  // namespace
}  // namespace pagora::testing
