/*
 * Prepares the "Saga" book and runs tools on it as a client would, through execute_tool_call.
 * Setup needs the base project first, then the book, whose chapter and scene ids are looked up for
 * the tests. The file helpers find their path in the scene's row.
 */
#include "tools/prose_tools_fixture.h"

#include <fstream>
#include <sstream>

#include "support/command_calls.h"
#include "tools/proposal_commands.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"

namespace pagora::workspace::testing {

using json::Json;

void ProseTools::SetUp() {
    ManuscriptTest::SetUp();
    BookWithContents saga = insert_book_row(*db, "Saga");
    book = saga.book.id;
    chapter = value("SELECT id FROM chapters WHERE book_id = '" + book + "' AND chapter_type = 'regular'");
    db->exec("UPDATE chapters SET name = 'Arrival' WHERE id = '" + chapter + "'");
    scene = value("SELECT id FROM scenes WHERE chapter_id = '" + chapter + "'");
    tools::register_proposal_commands(registry);
    project_for_calls = project_id;
}

Json ProseTools::tool(const std::string& name, const Json& arguments, std::optional<std::string> scene_id,
          std::optional<std::string> book_id) {
    Json args{{"toolName", name}, {"arguments", arguments}};
    // An empty book_id, the default, means the fixture's own book; nullopt leaves bookId out.
    if (book_id) args["bookId"] = book_id->empty() ? book : *book_id;
    if (scene_id) args["sceneId"] = *scene_id;
    return ok("execute_tool_call", args);
}

std::string ProseTools::file_of(const std::string& scene_id) {
    // Binary mode keeps the bytes exact. A file that can't be opened reads as an empty string.
    std::ifstream in(root / value("SELECT manuscript_path FROM scenes WHERE id = '" + scene_id + "'"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ProseTools::write_file(const std::string& scene_id, const std::string& html) {
    // The temporary stream closes when the statement ends, so the next tool call sees the full
    // text. It doesn't create a missing folder.
    std::ofstream(root / value("SELECT manuscript_path FROM scenes WHERE id = '" + scene_id + "'"),
                  std::ios::binary)
        << html;
}

std::string ProseTools::column(const std::string& name, const std::string& scene_id) {
    return value("SELECT " + name + " FROM scenes WHERE id = '" + scene_id + "'");
}

}  // namespace pagora::workspace::testing
