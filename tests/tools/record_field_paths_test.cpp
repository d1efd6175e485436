// Every field of a character travels every path its row names, walked from the field table: the
// commands, a template, an import, the assistant's create, update and patch tools, read_entity and
// mentions.
// A field added to the table is covered without a line here.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "chat/mentions.h"
#include "importer/import_finalise.h"
#include "database/records/story_fields.h"
#include "tools/character_location_item_tools_fixture.h"
#include "tools/read_tools.h"
#include "templates/template_instantiation.h"
#include "templates/template_records.h"

using pagora::db::Character;
using pagora::db::FieldRow;

namespace pagora::testing {
namespace {

using Json = json::Json;

/// A value of its own for each text field and path, so a field read from another's place shows; the
/// role is one of its six words.
std::string sample(const FieldRow<Character>& row, std::string_view path) {
    // The role gets a fixed word for each path, since free text would not be one of its allowed
    // words; "updated" falls through to "mentioned".
    if (std::string_view(row.key) == "role") {
        return path == "template" ? "minor"
               : path == "command" ? "foil"
               : path == "created" ? "antagonist"
               : path == "imported" ? "protagonist"
                                    : "mentioned";
    }
    // Path and key together make the value unique: for the key "aliases" the path "imported" gives
    // "imported aliases".
    return std::string(path) + " " + row.key;
}

// Hands the visitor each row that has a text member and the asked use. The name is left out
// because the tests find their character by it, so it has to stay "Mara" on every path.
template <class Visit>
void each_text_field(unsigned use, Visit&& visit) {
    for (const FieldRow<Character>& row : db::character_fields().fields) {
        if (row.text_member() && row.uses(use) && std::string_view(row.key) != "name") visit(row);
    }
}

class CharacterFieldPaths : public CharacterTools {
protected:
    // Reads the character back through the list command rather than from the table. A missing name
    // records a failure and yields an empty object, so the test runs on instead of stopping here.
    Json stored(const std::string& name) {
        for (const Json& character : ok("get_all_characters")) {
            if (character["name"] == name) return character;
        }
        ADD_FAILURE() << name << " not stored";
        return Json::object();
    }
};

TEST_F(CharacterFieldPaths, TheCommandsAndATemplateCarryEveryField) {
    // A template's character, with every field it carries.
    Json character = {{"$ref", "$mara"}, {"name", "Mara"}};
    each_text_field(db::carried, [&](const auto& row) { character[row.key] = sample(row, "template"); });
    // The document spells out its other lists as empty, so the character is the only record the
    // template brings.
    Json document = {{"id", "t"}, {"name", "t"}};
    for (const char* list : {"books", "chapters", "scenes", "locations", "items", "relationships", "timelines", "events"}) {
        document[list] = Json::array();
    }
    document["characters"] = Json::array({character});
    {
        // The connection lives only inside this block and is closed before the commands read the
        // character back.
        SQLite::Database connection = open_db();
        templates::instantiate_template(connection, working_dir, templates::parse_template(document.dump()));
    }
    Json mara = stored("Mara");
    each_text_field(db::carried, [&](const auto& row) {
        EXPECT_EQ(mara[row.key], sample(row, "template")) << row.key;
    });

    // The update command takes each field under its camel-case key and answers it under its own.
    Json update = Json::object();
    for (const FieldRow<Character>& row : db::character_fields().fields) {
        if (std::string_view(row.key) == "featured_image") continue;  // set by its own command
        // A carried field gets a fresh value; any other goes back with the value it already holds.
        // The "command" sample differs from the "template" one, so a key the command fails to take
        // keeps its old text and shows up below.
        update[ipc::camel_key(row.key)] = row.uses(db::carried) ? Json(sample(row, "command")) : mara[row.key];
    }
    // Replaces whatever the loop put under this key, as the lookup below still searches for
    // "Mara".
    update["name"] = "Mara";
    ok("update_character", update);
    Json updated = stored("Mara");
    each_text_field(db::carried, [&](const auto& row) {
        EXPECT_EQ(updated[row.key], sample(row, "command")) << row.key;
    });
}

TEST_F(CharacterFieldPaths, AnImportWritesEveryFieldItsRowsName) {
    importer::FinaliseCharacter kept;
    kept.name = "Mara";
    // Aliases enter as a list, not as text, so both loops skip that key and the stored form is
    // checked by itself as the JSON text ["Mar"].
    kept.alias_names = {"Mar"};
    each_text_field(db::imported, [&](const auto& row) {
        if (std::string_view(row.key) != "aliases") kept.*row.text_member() = sample(row, "imported");
    });
    // Through the import's own record, as the finalising command reads it.
    importer::FinaliseCharacter read = json::from_text<importer::FinaliseCharacter>(json::to_json(kept).dump());
    importer::write_finalised_entities(project_id, {read}, {}, {}, {}, {}, std::nullopt);
    Json mara = stored("Mara");
    EXPECT_EQ(mara["aliases"], R"(["Mar"])");
    each_text_field(db::imported, [&](const auto& row) {
        if (std::string_view(row.key) != "aliases") {
            EXPECT_EQ(mara[row.key], sample(row, "imported")) << row.key;
        }
    });
}

TEST_F(CharacterFieldPaths, TheToolsSetPatchAndShowEveryFieldTheirRowsName) {
    Json create = {{"name", "Mara"}};
    // Only rows with a create hint are sent, and the check after the call uses the same condition.
    each_text_field(db::tool_set, [&](const auto& row) {
        if (row.create_hint) create[row.key] = sample(row, "created");
    });
    // Stops the test on failure, because the update, the patches and both readings need this
    // character.
    ASSERT_TRUE(run("create_character", create).success);
    Json mara = stored("Mara");
    each_text_field(db::tool_set, [&](const auto& row) {
        if (row.create_hint) {
            EXPECT_EQ(mara[row.key], sample(row, "created")) << row.key;
        }
    });

    Json update = {{"name", "Mara"}};
    each_text_field(db::tool_set, [&](const auto& row) {
        // Rows without an update hint are not sent, so they still hold their "created" value when
        // the patches run.
        if (row.update_hint) update[row.key] = sample(row, "updated");
    });
    ASSERT_TRUE(run("update_character", update).success);
    each_text_field(db::tool_patch, [&](const auto& row) {
        tools::ToolResult patched = run("patch_entity", {{"entity_type", "character"}, {"name", "Mara"},
                                                         {"field", row.key}, {"action", "append"}, {"content", "more"}});
        EXPECT_TRUE(patched.success) << row.key << ": " << patched.message;
    });
    Json patched = stored("Mara");
    each_text_field(db::tool_patch, [&](const auto& row) {
        // The append puts the new text on a line of its own. A field that was updated ends as
        // "updated <key>" and then "more"; one without an update hint begins with its "created"
        // value.
        std::string wanted = (row.update_hint ? sample(row, "updated") : sample(row, "created")) + "\nmore";
        EXPECT_EQ(patched[row.key], wanted) << row.key;
    });

    SQLite::Database connection = open_db();
    std::string profile =
        tools::execute_read_tool(connection, working_dir,
                                 providers::ProviderToolCall{"call", "read_entity", {{"name", "Mara"}, {"entity_type", "character"}}},
                                 std::nullopt)
            .message;
    // No mention text becomes an empty string, so the searches below fail by field instead of on
    // an empty optional.
    std::string mention = chat::resolve_mentions(connection, {"Mara"}, false).value_or("");
    // Asks for no particular use, so that rows without a line are visited too; rows without a
    // label are passed over.
    each_text_field(0, [&](const auto& row) {
        if (!row.label) return;
        std::string value = patched[row.key];
        std::string read_line = fmt::format("**{}:** {}", row.shown_label(true), value);
        std::string mention_line = fmt::format("**{}:** {}", row.label, value);
        // Compares both ways: a flagged field must have its line, and an unflagged one must not.
        // The search covers the whole value, including the appended second line.
        EXPECT_EQ(profile.find(read_line) != std::string::npos, row.uses(db::read_line)) << row.key;
        // The role is expected in the mention whether or not its row has the flag.
        EXPECT_EQ(mention.find(mention_line) != std::string::npos, row.uses(db::mention_line) || row.key == std::string_view("role"))
            << row.key;
    });
}

}  // namespace
}  // namespace pagora::testing
