/*
 * Runs the finalise_import command on a freshly imported project and reads the SQLite file back to
 * see what it wrote. The fixture creates the project through the command layer, arguments() builds
 * a request for it, and rows() turns a query's result into one string to compare. The tests cover
 * a full import with its name matching and fallbacks, a point of view that is already set, the
 * undoing of a failed import, and the refusal of malformed arguments and project ids.
 */
#include <gtest/gtest.h>

#include <string_view>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "database/records/story_fields.h"
#include "importer/import_commands.h"
#include "importer/import_finalise.h"
#include "json/record.h"
#include "support/command_calls.h"
#include "support/scratch_data_dir.h"

namespace pagora::importer {
namespace {

namespace fs = std::filesystem;

class FinaliseImport : public ::testing::Test {
protected:
    // The project is made by the real import command, so its chapters and scenes are the ones
    // finalise_import meets in use. The stored project also has a Front Matter chapter ahead of
    // "One", and "Two" gets a scene although none is given here, as the scene query in the first
    // test shows.
    FinaliseImport() {
        register_import_commands(calls.registry);
        json::Json created = calls.ok(
            "create_project_from_import",
            {{"name", "N"},
             {"bookTitle", "B"},
             {"chapters", json::Json::parse(R"([{"title":"One","scenes":[{"title":"a","content":"x"},
                                                {"title":"b","content":"y"}]},
                                               {"title":"Two","scenes":[]}])")}});
        project_id = created["project_info"]["project_id"].get<std::string>();
        database = fs::path(created["project_info"]["working_directory"].get<std::string>()) / "database.sqlite";
    }

    // Columns are joined by "|" and rows by " / ". NULL is written out, so it can be told from an
    // empty text: "E1||0" holds an empty description. Each call opens its own read-only connection
    // and so sees only what has been committed.
    std::string rows(const std::string& sql) const {
        SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, sql);
        std::string out;
        while (query.executeStep()) {
            if (!out.empty()) out += " / ";
            for (int column = 0; column < query.getColumnCount(); ++column) {
                out += (column ? "|" : "") + (query.getColumn(column).isNull() ? std::string("NULL")
                                                                               : query.getColumn(column).getString());
            }
        }
        return out;
    }

    // The defaults are five empty lists; a key in extra replaces the whole list of that name. The
    // project id is set last, so extra can't change it. chapterEntities is left out by default,
    // which the command accepts.
    json::Json arguments(const std::string& extra = "") const {
        json::Json args = json::Json::parse(R"({"characters":[],"locations":[],"items":[],"events":[],"relationships":[]})");
        if (!extra.empty()) args.update(json::Json::parse(extra));
        args["projectId"] = project_id;
        return args;
    }

    // The scratch folder is declared before the command registry, so it is set up first and
    // removed last.
    testing::ScratchDataDir dir;
    testing::CommandCalls calls;
    std::string project_id;
    fs::path database;
};

TEST_F(FinaliseImport, WritesTheStoryBibleAndLinksScenes) {
    // The input mixes records given as objects with records given as arrays, whose values go by
    // position: "Cy" is the name, [] the aliases. Names are found whatever their case and by alias
    // too, so "ANNA" means Anna Grey. Names that match nothing, such as "Ghost" and "Nowhere", are
    // passed over, and so is chapter index 7, which lies beyond the two imported chapters.
    json::Json result = calls.ok("finalise_import", arguments(R"({
        "characters": [
            {"name": "Anna Grey", "aliases": ["Anna"], "role": "Protagonist"},
            {"name": "Bob", "role": ""},
            ["Cy", [], "love_interest"],
            {"name": "Dee", "role": " protagonist "}
        ],
        "locations": [{"name": "Hall", "location_type": "house"}],
        "items": [["Key", "tool", "", "opens"]],
        "events": [{"name": "E1"}, {"name": "E2", "description": "later"}],
        "relationships": [
            {"character_a": "ANNA", "character_b": "bob", "relationship_type": "Ally"},
            {"character_a": "anna grey", "character_b": "Cy", "relationship_type": "mentor",
             "changes": [{"new_type": "Enemy", "new_label": "turned", "trigger": "e1"},
                         {"new_type": "Enemies", "new_label": "worse", "trigger": "E2"}]},
            {"character_a": "Bob", "character_b": "Cy", "relationship_type": "Old Flame", "label": "Lovers"},
            {"character_a": "Nobody", "character_b": "Cy"}
        ],
        "chapterEntities": [
            {"chapter_index": 0, "character_names": ["anna", "Bob", "Ghost"], "location_names": ["Nowhere", "hall"],
             "item_names": ["KEY"]},
            {"chapter_index": 7, "character_names": ["Bob"]}
        ]})"));
    // Four relationships are given but three are added, because "Nobody" is no character.
    EXPECT_EQ(result.dump(), R"({"characters_added":4,"locations_added":1,"items_added":1,"events_added":2,)"
                             R"("relationships_added":3})");
    // Roles are trimmed and put in lower case, so " protagonist " is stored as protagonist. An
    // empty role and the unknown "love_interest" both become supporting.
    EXPECT_EQ(rows("SELECT name, aliases, role FROM characters ORDER BY name"),
              "Anna Grey|[\"Anna\"]|protagonist / Bob|[]|supporting / Cy|[]|supporting / Dee|[]|protagonist");
    // The sort order is the place in the list, from 0. The Start and End events of a new project
    // are gone, replaced by the imported ones.
    EXPECT_EQ(rows("SELECT name, description, sort_order FROM events ORDER BY sort_order"), "E1||0 / E2|later|1");
    // "Old Flame" is no known type, so it is stored as custom and kept in brackets after the
    // label. Of the three relationships only the ally one is marked as going both ways.
    EXPECT_EQ(rows("SELECT a.name, b.name, r.type, r.label, r.bidirectional FROM relationships r JOIN characters a ON "
                   "a.id = r.character_a_id JOIN characters b ON b.id = r.character_b_id ORDER BY a.name, b.name"),
              "Anna Grey|Bob|ally||1 / Anna Grey|Cy|mentor||0 / Bob|Cy|custom|Lovers (Old Flame)|0");
    // Two changes make three phases. The first has the relationship's own type and no start event,
    // and each trigger ends one phase and starts the next: mentor up to E1, enemy from E1 to E2,
    // then custom from E2 with no end. "Enemies" is unknown and becomes custom, but here the label
    // stays as given.
    EXPECT_EQ(rows("SELECT p.sort_order, p.type, p.label, (SELECT name FROM events WHERE id = p.start_event_id), "
                   "(SELECT name FROM events WHERE id = p.end_event_id) FROM relationship_phases p JOIN relationships "
                   "r ON r.id = p.relationship_id WHERE r.type = 'mentor' ORDER BY p.sort_order"),
              "0|mentor||NULL|E1 / 1|enemy|turned|E1|E2 / 2|custom|worse|E2|NULL");
    // Chapter index 0 is the first imported chapter; the first protagonist is the point of view.
    EXPECT_EQ(rows("SELECT c.name, s.synopsis, (SELECT group_concat(name) FROM characters WHERE instr(s.character_ids, "
                   "id) > 0), (SELECT name FROM locations WHERE id = s.location_id), (SELECT name FROM characters "
                   "WHERE id = s.pov_character_id), s.item_ids != '[]' FROM scenes s JOIN chapters c ON c.id = "
                   "s.chapter_id ORDER BY c.sort_order, s.sort_order"),
              "Front Matter||NULL|NULL|NULL|0 / One|a|Anna Grey,Bob|Hall|Anna Grey|1 / One|b|Anna Grey,Bob|Hall|Anna "
              "Grey|1 / Two||NULL|NULL|NULL|0");
}

TEST_F(FinaliseImport, AnExistingPointOfViewIsKept) {
    {
        // The block closes this connection before the command runs. Only scene "a" gets a point of
        // view, so scene "b" shows in the same import that an empty one is still filled.
        SQLite::Database db(database.string(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO characters (id, name) VALUES ('c0', 'Earlier')");
        db.exec("UPDATE scenes SET pov_character_id = 'c0' WHERE synopsis = 'a'");
    }
    calls.ok("finalise_import", arguments(R"({"characters": [{"name": "Hero", "role": "protagonist"}],
        "chapterEntities": [{"chapter_index": 0, "character_names": ["hero"]}]})"));
    EXPECT_EQ(rows("SELECT s.synopsis, (SELECT name FROM characters WHERE id = s.pov_character_id) FROM scenes s JOIN "
                   "chapters c ON c.id = s.chapter_id WHERE c.name = 'One' ORDER BY s.sort_order"),
              "a|Earlier / b|Hero");
}

TEST_F(FinaliseImport, AFailurePartWayChangesNothing) {
    {
        SQLite::Database db(database.string(), SQLite::OPEN_READWRITE);
        // The trigger counts the rows already there, so I1 and I2 go in and I3 is refused. That
        // puts the failure after some rows have been written, which is what the rollback has to
        // undo.
        db.exec("CREATE TRIGGER third_item BEFORE INSERT ON items WHEN (SELECT count(*) FROM items) >= 2 "
                "BEGIN SELECT RAISE(ABORT, 'no third item'); END");
    }
    testing::Answer answer = calls.call("finalise_import", arguments(R"({"characters": [{"name": "A"}],
        "events": [{"name": "E"}], "items": [{"name": "I1"}, {"name": "I2"}, {"name": "I3"}, {"name": "I4"}]})"));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.message(), "Invalid project: Failed to insert item: no third item");
    EXPECT_EQ(rows("SELECT count(*) FROM characters"), "0");
    EXPECT_EQ(rows("SELECT count(*) FROM items"), "0");
    // A successful import that brings events replaces Start and End, so finding them here shows
    // that the events are unchanged too.
    EXPECT_EQ(rows("SELECT name FROM events ORDER BY sort_order"), "Start / End");
}

TEST_F(FinaliseImport, ArgumentsAreReadStrictly) {
    // A character as an array holds each field an import writes, and no more: one more, in the
    // aliases' place a list, is refused.
    std::size_t fields = 0;
    // The number of fields is counted from the table and not written down, so the expected
    // messages stay right when an imported field is added.
    for (const auto& row : db::character_fields().fields) fields += row.uses(db::imported) ? 1 : 0;
    std::string too_long = R"({"characters": [[)";
    // One value is written for each field and one more is added below, so with three fields the
    // array would hold four values. The list in the aliases' place leaves the length as the only
    // thing wrong.
    for (const auto& field : json_record(static_cast<const FinaliseCharacter*>(nullptr)).fields) {
        too_long += std::string_view(field.key) == "aliases" ? "[], " : R"("x", )";
    }
    const std::pair<std::string, std::string> rows[] = {
        {R"({"characters": [[]]})",
         "invalid length 0, expected struct FinaliseCharacter with " + std::to_string(fields) + " elements"},
        {too_long + R"("x"]]})", "invalid length " + std::to_string(fields + 1) + ", expected fewer elements in array"},
        {R"({"relationships": [{"character_a": "A"}]})", "missing field `character_b`"},
        {R"({"items": [{"name": null}]})", "invalid type"},
        {R"({"chapterEntities": [{"chapter_index": -1}]})", "invalid"},
    };
    for (const auto& [extra, expected] : rows) {
        testing::Answer answer = calls.call("finalise_import", arguments(extra));
        EXPECT_FALSE(answer.ok) << extra;
        EXPECT_NE(answer.message().find(expected), std::string::npos) << extra << ": " << answer.message();
    }
    // The local table named rows hides the fixture's method, hence this->.
    EXPECT_EQ(this->rows("SELECT count(*) FROM characters"), "0");
    // A key given twice (which a JSON object of the tests cannot hold) fails the record.
    try {
        json::from_text<std::vector<FinaliseCharacter>>(R"([{"name": "A", "name": "B"}])");
        ADD_FAILURE() << "a duplicate key was read";
    } catch (const json::Error& error) {
        EXPECT_TRUE(error.message().starts_with("duplicate field `name`")) << error.message();
    }
}

TEST_F(FinaliseImport, ProjectIdMustNameAWorkingDirectory) {
    // The first id would lead out of the projects folder, and the second is well formed but
    // belongs to no project. Both get the same type of error.
    for (const std::string& id : {std::string("../x"), std::string("6e8ad4e0-f1c0-42a7-8c9e-7a1c35dd8cfb")}) {
        json::Json args = arguments();
        args["projectId"] = id;
        testing::Answer answer = calls.call("finalise_import", args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value["type"], "invalid") << answer.value.dump();
    }
    // This is where "../x" leads from the projects folder. Neither refused id may leave a
    // directory behind.
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    EXPECT_FALSE(fs::exists(dir.path() / "projects" / "6e8ad4e0-f1c0-42a7-8c9e-7a1c35dd8cfb"));
    // The same arguments succeed with the real id, so the refusals above come from the id alone.
    // An empty events list leaves Start and End in place.
    EXPECT_EQ(calls.ok("finalise_import", arguments()).dump(),
              R"({"characters_added":0,"locations_added":0,"items_added":0,"events_added":0,"relationships_added":0})");
    EXPECT_EQ(this->rows("SELECT name FROM events ORDER BY sort_order"), "Start / End");
}

}  // namespace
}  // namespace pagora::importer
