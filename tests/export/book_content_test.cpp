/*
 * Seeds books, chapters and scenes into a project's database with plain SQL, writes scene files
 * beside it, then runs the export_book_content command and checks the JSON it returns. The fixture
 * builds on the manuscript fixture's database and root folder and registers the export commands on
 * its own registry. Tests add rows through chapter() and scene(), read successful exports through
 * content(), and use calls.call directly where they need to inspect a refusal.
 */
#include <fstream>

#include "export/book_content.h"
#include "export/export_registration.h"
#include "json/record.h"
#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"

using pagora::db::new_uuid;
using pagora::db::project_dir;

namespace pagora::exporting {
namespace {

using workspace::testing::ManuscriptTest;

class BookContent : public ManuscriptTest {
protected:
    // The base set-up has to come first because it provides db, which the INSERT uses. The second
    // book exists so that a test can show its rows stay out of the first one's export.
    void SetUp() override {
        ManuscriptTest::SetUp();
        register_export_commands(calls.registry);
        db->exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'The Long Road', 0), ('b2', 'Other', 1)");
    }
    // Arguments are pasted into the SQL as they stand, so a single quote in a name or id would end
    // the literal early. Orders may be negative and may repeat.
    void chapter(const std::string& id, const std::string& book, const std::string& name, int order,
                 const std::string& type = "regular") {
        db->exec("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES ('" + id + "', '" + book +
                 "', '" + name + "', " + std::to_string(order) + ", '" + type + "')");
    }
    /// A scene whose file holds `html` (no file when `html` is null).
    void scene(const std::string& id, const std::string& chapter_id, int order, const std::string& type,
               const char* html, bool deleted = false) {
        // The row always stores this path, even when html is null and no file follows, which is
        // how a test gets a scene whose file is missing.
        std::string path = "manuscripts/" + id + ".md";
        db->exec("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, scene_type, deleted_at) VALUES ('" +
                 id + "', '" + chapter_id + "', " + std::to_string(order) + ", '" + path + "', '" + type + "', " +
                 (deleted ? "'2024-01-01T00:00:00Z'" : "NULL") + ")");
        // Binary mode keeps the bytes exactly as given, which the test with invalid UTF-8 depends
        // on. The text ends at the first NUL.
        if (html) std::ofstream(root / path, std::ios::binary) << html;
    }
    json::Json content(const std::string& book) {
        return calls.ok("export_book_content", {{"projectId", project_id}, {"bookId", book}});
    }
    pagora::testing::CommandCalls calls;
};

// Scenes typed "none" or with an empty type are named by their position among the chapter's live
// scenes, counting typed ones: s-plain is third after a note and a foreword, so it becomes "Scene
// 3". An unknown type has its underscores turned into spaces. A chapter whose only scene is
// deleted is still listed, with an empty scenes array.
TEST_F(BookContent, ChaptersAndLiveScenesInReadingOrderWithDisplayNames) {
    chapter("c2", "b1", "Second", 1);
    chapter("c0", "b1", "Before", -1);
    chapter("fm", "b1", "Front matter", 0, "front_matter");
    chapter("c1", "b1", "Tie", 1);  // same position as "Second": keeps the loader's order
    chapter("x", "b2", "Other book", 0);
    scene("s-note", "fm", 0, "author_note", "<p>Note</p>");
    scene("s-fore", "fm", 1, "foreword", "<p>Fore</p>");
    scene("s-plain", "fm", 2, "none", "<p>Plain</p>");
    scene("s-odd", "c2", 0, "made_up_kind", "<p>Odd</p>");
    scene("s-empty", "c2", 1, "", nullptr);
    scene("s-gone", "c2", 2, "none", "<p>Gone</p>", true);
    scene("s-all-gone", "c0", 0, "none", "<p>x</p>", true);
    scene("s-other", "x", 0, "none", "<p>Other</p>");

    json::Json out = content("b1");
    // Comparing the dumped string checks the order of the keys as well as their values.
    EXPECT_EQ(json::dump(out),
              R"({"book_name":"The Long Road","chapters":[)"
              R"({"name":"Before","chapter_type":"regular","scenes":[]},)"
              R"({"name":"Front matter","chapter_type":"front_matter","scenes":[)"
              R"({"name":"Author's Note","html":"<p>Note</p>","scene_type":"author_note"},)"
              R"({"name":"Foreword","html":"<p>Fore</p>","scene_type":"foreword"},)"
              R"({"name":"Scene 3","html":"<p>Plain</p>","scene_type":"none"}]},)"
              R"({"name":"Second","chapter_type":"regular","scenes":[)"
              R"({"name":"made up kind","html":"<p>Odd</p>","scene_type":"made_up_kind"},)"
              R"({"name":"Scene 2","html":"","scene_type":""}]},)"
              R"({"name":"Tie","chapter_type":"regular","scenes":[]}]})");
}

TEST_F(BookContent, AnUntypedSceneAfterAForewordIsSceneTwo) {
    chapter("c", "b1", "One", 0);
    scene("a", "c", 0, "foreword", "<p>F</p>");
    scene("b", "c", 1, "none", "<p>S</p>");
    EXPECT_EQ(content("b1")["chapters"][0]["scenes"][1]["name"], "Scene 2");
}

TEST_F(BookContent, FailuresAndRefusals) {
    pagora::testing::Answer unknown = calls.call("export_book_content", {{"projectId", project_id}, {"bookId", "nope"}});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(json::dump(unknown.value), R"({"type":"not_found","message":"Project not found at path: nope"})");

    // A stored path outside manuscripts/ reads as no file.
    chapter("c", "b1", "One", 0);
    // Inserted by hand because scene() can only build paths under manuscripts/.
    db->exec("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES ('s', 'c', 0, '../secret.md')");
    // The file really exists where the stored path leads, one level above root, so the empty html
    // below comes from refusing the path and not from a missing file.
    std::ofstream(root.parent_path() / "secret.md") << "secret";
    EXPECT_EQ(content("b1")["chapters"][0]["scenes"][0]["html"], "");

    // A scene file that is not UTF-8 fails the export.
    scene("bad", "c", 1, "none", "\xff\xfe");
    // The bytes FF and FE never occur in UTF-8. The earlier scene in this chapter still reads as
    // empty, so the error comes from this one.
    pagora::testing::Answer bad = calls.call("export_book_content", {{"projectId", project_id}, {"bookId", "b1"}});
    EXPECT_EQ(bad.value["type"], "io");

    // Ids that are not canonical UUIDs never become paths, and no database is made for a missing project.
    EXPECT_EQ(calls.call("export_book_content", {{"projectId", "../x"}, {"bookId", "b1"}}).value["type"], "invalid");
    // A fresh UUID passes the id check, so this call gets as far as looking for the project.
    std::string missing = new_uuid();
    EXPECT_EQ(calls.call("export_book_content", {{"projectId", missing}, {"bookId", "b1"}}).value["type"], "not_found");
    EXPECT_FALSE(std::filesystem::exists(project_dir(missing)));
    // With the folder present but no database in it, the answer must stay the same, and looking
    // must not leave an empty database.sqlite behind.
    std::filesystem::create_directories(project_dir(missing));
    EXPECT_EQ(calls.call("export_book_content", {{"projectId", missing}, {"bookId", "b1"}}).value["type"], "not_found");
    EXPECT_FALSE(std::filesystem::exists(project_dir(missing) / "database.sqlite"));
}

}  // namespace
}  // namespace pagora::exporting
