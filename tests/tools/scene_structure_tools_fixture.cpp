/*
 * Builds the manuscript that the structure tests share and gives them two helpers, one to call a
 * tool and one to read a chapter's scene order. SetUp fills the id fields that tests compare
 * against, then registers the commands that tool() goes through.
 */
#include "tools/scene_structure_tools_fixture.h"

#include "support/command_calls.h"
#include "tools/proposal_commands.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"

namespace pagora::workspace::testing {

using json::Json;

void StructureTools::SetUp() {
    ManuscriptTest::SetUp();
    book = insert_book_row(*db, "Saga").book.id;
    sequel = insert_book_row(*db, "Sequel").book.id;
    // Creating a book also creates its first regular chapter. The lookup has to run before The
    // Garden is added, while only one regular chapter matches.
    arrival = value("SELECT id FROM chapters WHERE book_id = '" + book + "' AND chapter_type = 'regular'");
    db->exec("UPDATE chapters SET name = 'Arrival' WHERE id = '" + arrival + "'");
    insert_scene_row(*db, arrival);
    insert_scene_row(*db, arrival);
    garden = insert_chapter_row(*db, book, "The Garden", "regular").chapter.id;
    // Taken after both inserts, so it holds three ids. It is a snapshot: later moves and deletions
    // do not change it, which lets tests name scenes by their first position.
    scenes = ids_of(arrival);
    tools::register_proposal_commands(registry);
    project_for_calls = project_id;
}

// The selected book travels beside the tool's arguments, not inside them, so a test can set it
// against a book_name or book_id argument. A refusal by the tool still comes back as an ordinary
// answer, with its success field false.
Json StructureTools::tool(const std::string& name, const Json& arguments, bool with_book) {
    Json args{{"toolName", name}, {"arguments", arguments}};
    if (with_book) args["bookId"] = book;
    return ok("execute_tool_call", args);
}

std::vector<std::string> StructureTools::ids_of(const std::string& chapter_id) {
    SQLite::Statement query(*db, "SELECT id FROM scenes WHERE chapter_id = ?1 AND deleted_at IS NULL ORDER BY sort_order");
    query.bind(1, chapter_id);
    std::vector<std::string> out;
    while (query.executeStep()) out.push_back(query.getColumn(0).getString());
    return out;
}

}  // namespace pagora::workspace::testing
