/*
 * Builds the sample project for the outline preview tests and turns results into text that can be
 * compared between runs. SetUp creates the books, chapters and scenes and registers the commands,
 * after which manage_outline sends a request through them. database_dump captures the stored rows
 * so that a test can compare before and after, while without_ids prepares an answer for
 * expect_golden.
 */
#include "tools/outline_preview_fixture.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <SQLiteCpp/Statement.h>

#include "tools/outline_preview.h"
#include "tools/proposal_commands.h"
#include "workspace/manuscript_rows.h"

namespace pagora::workspace::testing {

namespace fs = std::filesystem;
using json::Json;

namespace {

// Accepts the 8-4-4-4-12 form with lower-case hex digits only; upper-case ids are left as ordinary
// text.
bool is_uuid_at(const std::string& text, std::size_t at) {
    // Keeps the loop below inside the string when fewer than 36 characters remain.
    if (at + 36 > text.size()) return false;
    for (std::size_t index = 0; index < 36; ++index) {
        char byte = text[at + index];
        bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? byte != '-' : !((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string without_ids(const std::string& text) {
    std::map<std::string, int> numbers;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (is_uuid_at(text, at)) {
            // The size is read before the insertion, so the first id gets 1. A known id keeps its
            // entry: ids A, B, A become 1, 2, 1.
            auto [entry, added] = numbers.emplace(text.substr(at, 36), static_cast<int>(numbers.size()) + 1);
            out += "<id " + std::to_string(entry->second) + ">";
            at += 36;
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

void expect_golden(const std::string& name, const std::string& text) {
    fs::path path = fs::path(PAGORA_TEST_FIXTURES) / "tools" / "outline_preview" / name;
    // Only the presence of the variable counts, whatever its value. The new file is then read back
    // and compared as usual.
    if (std::getenv("PAGORA_REGENERATE_GOLDEN")) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the read below sees the
        // whole text.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::ifstream in(path, std::ios::binary);
    // A failed assertion leaves this function only; the calling test goes on.
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << name;
}

void OutlinePreview::SetUp() {
    ManuscriptTest::SetUp();
    book = insert_book_row(*db, "Saga").book.id;
    sequel = insert_book_row(*db, "Sequel").book.id;
    // Relies on the new book already having a regular chapter, which is renamed next.
    arrival = value("SELECT id FROM chapters WHERE book_id = '" + book + "' AND chapter_type = 'regular'");
    db->exec("UPDATE chapters SET name = 'Arrival', summary = 'They come' WHERE id = '" + arrival + "'");
    insert_scene_row(*db, arrival);
    insert_scene_row(*db, arrival);
    // Sort orders 0, 1 and 2 become Dawn, Gate and Market with 0, 100 and 200 words.
    db->exec("UPDATE scenes SET synopsis = CASE sort_order WHEN 0 THEN 'Dawn' WHEN 1 THEN 'Gate' ELSE 'Market' END, "
             "word_count = sort_order * 100 WHERE chapter_id = '" + arrival + "'");
    std::string garden = insert_chapter_row(*db, book, "The Garden", "regular").chapter.id;
    db->exec("UPDATE scenes SET synopsis = 'Roses' WHERE chapter_id = '" + garden + "'");
    tools::register_proposal_commands(registry);
    tools::register_outline_preview_commands(registry);
    project_for_calls = project_id;
}

Json OutlinePreview::manage_outline(const Json& arguments) {
    // Saga is the current book, used unless the arguments name another.
    return ok("execute_tool_call", Json{{"toolName", "manage_outline"}, {"arguments", arguments}, {"bookId", book}});
}

/// Every row of every table, in a fixed order.
std::string OutlinePreview::database_dump() {
    std::string out;
    SQLite::Statement tables(*db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.executeStep()) {
        std::string table = tables.getColumn(0).getString();
        // A table name cannot be bound as a parameter, so it is quoted into the text. Ordering by
        // rowid needs a table that has one.
        SQLite::Statement rows(*db, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        out += table + "\n";
        while (rows.executeStep()) {
            for (int column = 0; column < rows.getColumnCount(); ++column) {
                // NULL is spelled out so that it differs from an empty string.
                out += rows.getColumn(column).isNull() ? std::string("NULL") : rows.getColumn(column).getString();
                out += '|';
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace pagora::workspace::testing
