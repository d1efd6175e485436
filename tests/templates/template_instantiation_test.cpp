// Instantiation on real databases and files: ids, orders, counts, references and the manuscript HTML.
#include <filesystem>
#include <string>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "base/app_error.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "support/scratch_data_dir.h"
#include "templates/template_instantiation.h"

using pagora::db::init_or_migrate_database;
using pagora::db::new_uuid;

namespace pagora::templates {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder with a new database in it. Manuscripts are written as files under
// the same folder, and the database stores their paths relative to it.
class TemplateInstantiation : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pagora-template-" + new_uuid());
        fs::create_directories(dir);
        db = std::make_unique<SQLite::Database>(init_or_migrate_database(dir / "database.sqlite"));
    }
    void TearDown() override {
        // The connection is closed before its file is deleted. Clean-up errors are swallowed so
        // that they cannot fail a test.
        db.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void run(const std::string& text) { instantiate_template(*db, dir, parse_template(text)); }

    // First column of the first row. execAndGet throws when the query matches no row, so a missing
    // record fails the test as well.
    std::string text(const std::string& sql) { return db->execAndGet(sql).getString(); }
    std::int64_t number(const std::string& sql) { return db->execAndGet(sql).getInt64(); }
    /// One column of every row, joined with ",".
    std::string column(const std::string& sql) {
        SQLite::Statement query(*db, sql);
        std::string out;
        while (query.executeStep()) out += (out.empty() ? "" : ",") + query.getColumn(0).getString();
        return out;
    }

    fs::path dir;
    std::unique_ptr<SQLite::Database> db;
};

// Chapters of the two books alternate, $room names a parent declared after it, $nobody and $ghost
// are declared nowhere, Tom has no role, Main has a blank colour, the link names the later event
// first, and two knowledge entries put Mara on the same timeline. The checks below lean on each of
// these, and on the word counts of the three manuscripts.
const char* const two_books = R"({
  "id": "ignored", "name": "ignored",
  "books": [{"$ref": "$a", "name": "A"}, {"$ref": "$b", "name": "B"}],
  "chapters": [{"$ref": "$a1", "book": "$a", "name": "A1"}, {"$ref": "$b1", "book": "$b", "name": "B1"},
               {"$ref": "$a2", "book": "$a", "name": "A2"}, {"$ref": "$b2", "book": "$b", "name": "B2"}],
  "scenes": [
    {"$ref": "$s1", "chapter": "$a1", "pov_character": "$nobody", "characters": ["$mara", "$ghost"],
     "manuscript": "One line\n\nTwo\nlines"},
    {"$ref": "$s2", "chapter": "$a1", "location": "$house", "manuscript": "three more words"},
    {"$ref": "$s3", "chapter": "$b2", "pov_character": "$mara", "event": "$e2", "manuscript": " \n\n "}],
  "characters": [{"$ref": "$mara", "name": "Mara", "role": "protagonist"}, {"$ref": "$tom", "name": "Tom"}],
  "locations": [{"$ref": "$room", "name": "Room", "parent": "$house"}, {"$ref": "$house", "name": "House"}],
  "items": [],
  "relationships": [{"character_a": "$mara", "character_b": "$tom", "type": "friend"}],
  "timelines": [{"$ref": "$main", "name": "Main", "color": ""}, {"$ref": "$side", "name": "Side", "color": "#f87171"}],
  "events": [{"$ref": "$e1", "timeline": "$main", "name": "E1"}, {"$ref": "$e2", "timeline": "$side", "name": "E2"},
             {"$ref": "$e3", "timeline": "$main", "name": "E3", "event_date": "Year 1"}],
  "event_links": [{"event_a": "$e3", "event_b": "$e1"}],
  "knowledge": [{"entity_type": "character", "entity": "$mara", "event": "$e1"},
                {"entity_type": "character", "entity": "$mara", "event": "$e3"},
                {"entity_type": "character", "entity": "$tom", "event": "$e3"},
                {"entity_type": "character", "entity": "$tom", "event": "$e2"}]
})";

TEST_F(TemplateInstantiation, WritesEveryRecordWithItsOrdersCountsAndReferences) {
    run(two_books);
    // Each book opens with a front matter chapter at 0 that the template does not mention. The
    // text runs A1, B1, A2, B2, yet both books number theirs 1 and 2, so the order is counted per
    // book.
    EXPECT_EQ(column("SELECT b.name || ':' || c.name || ':' || c.sort_order || ':' || c.chapter_type FROM chapters c "
                     "JOIN books b ON b.id = c.book_id ORDER BY b.sort_order, c.sort_order"),
              "A:Front Matter:0:front_matter,A:A1:1:regular,A:A2:2:regular,"
              "B:Front Matter:0:front_matter,B:B1:1:regular,B:B2:2:regular");
    // Line breaks part words as spaces do: "One line", a blank line, "Two" and "lines" make 4, and
    // a manuscript of blanks makes 0. Scene order restarts at 0 in each chapter.
    EXPECT_EQ(column("SELECT c.name || ':' || s.sort_order || ':' || s.word_count FROM scenes s JOIN chapters c ON "
                     "c.id = s.chapter_id WHERE c.chapter_type = 'regular' ORDER BY c.name, s.sort_order"),
              "A1:0:4,A1:1:3,B2:0:0");
    // Totals are summed upwards from the scenes: chapter A1 has 4 + 3 = 7, and book A then has 7 +
    // 0 = 7.
    EXPECT_EQ(column("SELECT name || ':' || word_count FROM chapters WHERE chapter_type = 'regular' ORDER BY name"),
              "A1:7,A2:0,B1:0,B2:0");
    EXPECT_EQ(column("SELECT name || ':' || word_count FROM books ORDER BY sort_order"), "A:7,B:0");

    std::string mara = text("SELECT id FROM characters WHERE name = 'Mara'");
    // The word count of 4 picks out the first scene. Its undeclared point of view becomes NULL and
    // $ghost is dropped from its characters, whereas an undeclared book stops the whole run.
    EXPECT_EQ(number("SELECT COUNT(*) FROM scenes WHERE pov_character_id IS NULL AND word_count = 4"), 1);
    EXPECT_EQ(text("SELECT character_ids FROM scenes WHERE word_count = 4"), "[\"" + mara + "\"]");
    EXPECT_EQ(text("SELECT role FROM characters WHERE name = 'Tom'"), "supporting");
    EXPECT_EQ(text("SELECT p.name FROM locations l JOIN locations p ON p.id = l.parent_id"), "House");
    EXPECT_EQ(column("SELECT extra FROM timelines ORDER BY name"), R"({"color":"#60a5fa"},{"color":"#f87171"})");
    // Events are numbered across the whole template, not per timeline. The brackets also tell an
    // empty date from NULL, because joining NULL with || would make the whole value NULL.
    EXPECT_EQ(column("SELECT name || ':' || sort_order || ':[' || event_date || ']' FROM events ORDER BY sort_order"),
              "E1:0:[],E2:1:[],E3:2:[Year 1]");
    // The template gives $e3 and then $e1; the row holds the smaller id first, whichever way round
    // the pair was written.
    EXPECT_EQ(number("SELECT COUNT(*) FROM event_links WHERE event_id_a < event_id_b"), 1);
    // Four knowledge entries give three rows. Mara's $e1 and $e3 both lie on Main and count once;
    // Tom follows her there at 1 and starts at 0 on Side.
    EXPECT_EQ(column("SELECT t.name || ':' || c.name || ':' || o.sort_order FROM timeline_entity_order o "
                     "JOIN timelines t ON t.id = o.timeline_id JOIN characters c ON c.id = o.entity_id "
                     "ORDER BY t.name, o.sort_order"),
              "Main:Mara:0,Main:Tom:1,Side:Tom:0");

    EXPECT_EQ(testing::read_file(dir / text("SELECT manuscript_path FROM scenes WHERE word_count = 4")),
              "<p>One line</p><p>Two<br>lines</p>");
    // A blank manuscript and the front matter's scene still get a file each, with nothing in it.
    for (const std::string& path : {text("SELECT s.manuscript_path FROM scenes s JOIN chapters c ON c.id = s.chapter_id "
                                         "WHERE c.name = 'B2'"),
                                    text("SELECT s.manuscript_path FROM scenes s JOIN chapters c ON c.id = s.chapter_id "
                                         "WHERE c.chapter_type = 'front_matter' LIMIT 1")}) {
        EXPECT_TRUE(fs::exists(dir / path)) << path;
        EXPECT_EQ(fs::file_size(dir / path), 0U) << path;
    }
}

TEST_F(TemplateInstantiation, StopsAtAnUnresolvedReferenceOrARefusedRow) {
    // Gives the message of an AppError, or "accepted" when nothing is thrown; an exception of
    // another kind escapes and fails the test. Callers supply the four lists left out here:
    // chapters, characters, locations and items.
    auto failure = [&](const std::string& members) {
        try {
            run(R"({"books":[{"$ref":"$b","name":"B"}],"relationships":[],"timelines":[],"events":[],"scenes":[],)" +
                members + "}");
        } catch (const AppError& error) {
            return error.message();
        }
        return std::string("accepted");
    };
    EXPECT_EQ(failure(R"("chapters":[{"$ref":"$c","book":"$nope","name":"C"}],"characters":[],"locations":[],"items":[])"),
              "Invalid project: Unresolved template reference: $nope");
    EXPECT_TRUE(failure(R"("chapters":[],"characters":[{"$ref":"$m","name":"M","role":"Protagonist"}],"locations":[],)"
                        R"("items":[])")
                    .starts_with("Invalid project: Failed to insert character: "));
}

TEST(ManuscriptHtml, ParagraphsLineBreaksAndTheEditorsInlineElements) {
    struct Case {
        const char* text;
        const char* html;
    };
    // Blank lines part paragraphs, however many there are, and a single break becomes br; \r\n and
    // a lone \r count as \n. The tags em, strong, i, b and br pass in either letter case when they
    // carry no attributes; other angle brackets and ampersands are escaped, quotes are not. An end
    // tag first closes what was opened inside it, as the end of i closes b, and the end of a
    // paragraph closes the rest, so em is not carried over into the next one.
    const Case cases[] = {
        {"One line\n\nTwo\nlines", "<p>One line</p><p>Two<br>lines</p>"},
        {"a\n\n\nb", "<p>a</p><p>b</p>"},
        {"  \n \n", ""},
        {"a\r\n\r\nb\rc", "<p>a</p><p>b<br>c</p>"},
        {"<em>very</em> <STRONG>bold</STRONG> line<br/>two", "<p><em>very</em> <strong>bold</strong> line<br>two</p>"},
        {"<script>alert(1)</script> & <em class=\"x\">", "<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;em class=\"x\"&gt;</p>"},
        {"a < b > c", "<p>a &lt; b &gt; c</p>"},
        // An end tag whose opening was escaped is escaped too; tags always pair up.
        {"<b onclick=\"go()\">b</b>", "<p>&lt;b onclick=\"go()\"&gt;b&lt;/b&gt;</p>"},
        {"stray</em> end", "<p>stray&lt;/em&gt; end</p>"},
        {"<em>open\n\n<i>a<b>b</i>c", "<p><em>open</em></p><p><i>a<b>b</b></i>c</p>"},
    };
    for (const Case& c : cases) EXPECT_EQ(manuscript_to_html(c.text), c.html) << c.text;
}

}  // namespace
}  // namespace pagora::templates
