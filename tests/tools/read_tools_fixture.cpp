/*
 * Supplies the read-tool tests with a way to run a tool on a connection opened for that one call,
 * and with a small two-book outline to read.
 */
#include "tools/read_tools_fixture.h"

#include "bible/bible_fixture.h"
#include "tools/read_tools.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;

namespace pagora::testing {

tools::ToolResult ReadTools::run(const std::string& name, const JsonValue& arguments) {
    SQLite::Database connection = open_db();
    return tools::execute_read_tool(connection, working_dir, ProviderToolCall{"c", name, arguments}, std::nullopt);
}

// Parents are inserted before the rows that refer to them. Book b1 starts with front matter at
// order 0, so its regular chapter sits at 1. Scene s1 has neither synopsis nor point of view, s2
// has both with the synopsis stale, s3 lacks the synopsis and s4 the point of view.
void ReadTools::seed_outline() {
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

}  // namespace pagora::testing
