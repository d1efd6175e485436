/*
 * Runs the import commands by name, as a caller would, and then inspects what they leave on disk.
 * The fixture gives each test its own scratch data directory and a command registry holding the
 * importer's commands and an extraction state. A test sends JSON arguments, gets back a result or
 * a failure, and looks at the working folder, its SQLite rows, the manuscript files, the git log
 * and the saved app state. Success cases check that these agree with one another; failure cases
 * check that no project folder stays behind.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "importer/extraction_run.h"
#include "importer/import_commands.h"
#include "project/app_state.h"
#include "support/command_calls.h"
#include "support/scratch_data_dir.h"

using pagora::project::AppState;
using pagora::project::load_app_state;

namespace pagora::importer {
namespace {

namespace fs = std::filesystem;

class ImportProject : public ::testing::Test {
protected:
    ImportProject() {
        register_import_commands(calls.registry);
        calls.states.manage(std::make_shared<ExtractionState>());
    }

    // The error_code overload gives an end iterator when `projects` does not exist, so a run that
    // created nothing yields an empty list instead of an exception. Names that begin with "_" are
    // left out. Directory order is unspecified, so callers assert a size of 1 before they use
    // front().
    std::vector<fs::path> working_directories() const {
        std::vector<fs::path> found;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(dir.path() / "projects", ignored)) {
            if (entry.is_directory() && !entry.path().filename().string().starts_with("_")) found.push_back(entry.path());
        }
        return found;
    }

    // Flattens a query result into one string, so that a whole table can be compared at once:
    // columns are joined by "|" and rows by " / ", as in "Start|0 / End|1". Row order comes from
    // the SQL, hence the ORDER BY in queries that return several rows. Opening read-only makes a
    // missing database throw rather than be created.
    static std::string rows(const fs::path& database, const std::string& sql) {
        SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, sql);
        std::string out;
        while (query.executeStep()) {
            if (!out.empty()) out += " / ";
            for (int column = 0; column < query.getColumnCount(); ++column) {
                out += (column ? "|" : "") + query.getColumn(column).getString();
            }
        }
        return out;
    }

    // Declared before `calls`, so it is built first and destroyed last.
    testing::ScratchDataDir dir;
    testing::CommandCalls calls;
};

// The refusal has to come before the first write: neither a working folder nor app-state.json may
// exist afterwards.
TEST_F(ImportProject, EmptyChapterListCreatesNothing) {
    testing::Answer answer = calls.call("create_project_from_import",
                                        {{"name", "Novel"}, {"bookTitle", "Novel"}, {"chapters", json::Json::array()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.message(), "Invalid project: No chapters to import");
    EXPECT_TRUE(working_directories().empty());
    EXPECT_FALSE(fs::exists(dir.path() / "app-state.json"));
}

TEST_F(ImportProject, WritesRowsFilesHistoryAndRecentEntry) {
    // The odd shapes are deliberate input: the unknown key `extra` is accepted, a title of two
    // spaces is kept as it is, and a chapter without scenes receives one empty scene.
    json::Json chapters = json::Json::parse(R"([
        {"title": "One", "scenes": [{"title": "", "content": "Tom & {{b}}Jerry{{/b}}", "extra": 1},
                                    {"title": "Named", "content": "two words"}]},
        {"title": "Two", "scenes": [{"title": "  ", "content": ""}, {"title": "", "content": "a _b_ c"}]},
        {"title": "Three", "scenes": []}
    ])");
    json::Json result = calls.ok("create_project_from_import",
                                 {{"name", "My Novel"}, {"bookTitle", "The Book"}, {"chapters", chapters}});
    // The reported counts leave out the front matter page: 3 chapters and 2 + 2 + 1 scenes, the
    // last being the empty one made for "Three".
    EXPECT_EQ(result["chapter_count"], 3);
    EXPECT_EQ(result["scene_count"], 5);
    ASSERT_EQ(working_directories().size(), 1u);
    fs::path working = working_directories().front();
    EXPECT_EQ(result["project_info"]["working_directory"], working.string());
    EXPECT_EQ(result["project_info"]["name"], "My Novel");
    EXPECT_TRUE(result["project_info"]["pagora_file_path"].is_null());
    fs::path database = working / "database.sqlite";

    // Markup and the lone "&" are no words: "Tom & Jerry" gives 2, "two words" 2 and "a b c" 3, so
    // the chapters hold 4, 3 and 0 and the book 7.
    EXPECT_EQ(rows(database, "SELECT name, word_count FROM books"), "The Book|7");
    EXPECT_EQ(rows(database, "SELECT name, sort_order, chapter_type, word_count FROM chapters ORDER BY sort_order"),
              "Front Matter|0|front_matter|0 / One|1|regular|4 / Two|2|regular|3 / Three|3|regular|0");
    // Scene titles land in `synopsis`. The stale flag is 1 for the two scenes that have words but
    // an empty title, and 0 where there is a title or no words.
    EXPECT_EQ(rows(database, "SELECT c.name, s.sort_order, s.synopsis, s.word_count, s.synopsis_stale FROM scenes s "
                             "JOIN chapters c ON c.id = s.chapter_id ORDER BY c.sort_order, s.sort_order"),
              "Front Matter|0||0|0 / One|0||2|1 / One|1|Named|2|0 / Two|0|  |0|0 / Two|1||3|1 / Three|0||0|0");
    EXPECT_EQ(rows(database, "SELECT t.name, t.extra, e.name, e.sort_order FROM events e JOIN timelines t ON "
                             "t.id = e.timeline_id ORDER BY e.sort_order"),
              "Main Timeline|{\"color\":\"#60a5fa\"}|Start|0 / Main Timeline|{\"color\":\"#60a5fa\"}|End|1");

    std::string files = rows(database, "SELECT s.manuscript_path FROM scenes s JOIN chapters c ON c.id = s.chapter_id "
                                       "ORDER BY c.sort_order, s.sort_order");
    std::vector<std::string> paths;
    // Undoes the joining done by rows(), skipping the three characters of " / ". Index 0 is the
    // front matter page, 1 and 2 belong to "One", 3 and 4 to "Two" and 5 to "Three".
    for (std::size_t start = 0; start <= files.size();) {
        std::size_t end = files.find(" / ", start);
        paths.push_back(files.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 3;
    }
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_EQ(testing::read_file(working / paths[0]), "");
    EXPECT_EQ(testing::read_file(working / paths[1]), "<p>Tom &amp; <strong>Jerry</strong></p>");
    EXPECT_EQ(testing::read_file(working / paths[4]), "<p>a <em>b</em> c</p>");
    EXPECT_EQ(testing::read_file(working / paths[5]), "");

    // %s prints commit subjects alone, one per line, so the exact match below also proves that the
    // import makes a single commit.
    std::string log = "git -C '" + working.string() + "' log --format=%s > '" + (dir.path() / "log.txt").string() + "'";
    ASSERT_EQ(std::system(log.c_str()), 0);
    EXPECT_EQ(testing::read_file(dir.path() / "log.txt"), "Initial project\n");

    AppState state = load_app_state();
    ASSERT_EQ(state.recent_projects.size(), 1u);
    EXPECT_EQ(state.recent_projects[0].project_id, result["project_info"]["project_id"]);
    EXPECT_TRUE(state.recent_projects[0].was_open_on_quit);
    EXPECT_EQ(state.recent_projects[0].working_directory, working.string());
}

// Six words of front matter and two of body add up to the book's 8, so the front matter page
// counts toward the total. The line break before "By" becomes a space within one paragraph.
TEST_F(ImportProject, FrontMatterFillsTheFrontMatterPage) {
    json::Json chapters = json::Json::parse(R"([{"title": "One", "scenes": [{"title": "", "content": "Body text."}]}])");
    calls.ok("create_project_from_import", {{"name", "N"},
                                            {"bookTitle", "B"},
                                            {"chapters", chapters},
                                            {"frontMatter", "PRIDE AND PREJUDICE\nBy {{i}}Jane{{/i}} Austen"}});
    ASSERT_EQ(working_directories().size(), 1u);
    fs::path working = working_directories().front(), database = working / "database.sqlite";
    EXPECT_EQ(rows(database, "SELECT c.name, c.word_count, s.word_count FROM chapters c JOIN scenes s ON s.chapter_id = "
                             "c.id ORDER BY c.sort_order"),
              "Front Matter|6|6 / One|2|2");
    EXPECT_EQ(rows(database, "SELECT word_count FROM books"), "8");
    std::string path = rows(database, "SELECT s.manuscript_path FROM scenes s JOIN chapters c ON c.id = s.chapter_id "
                                      "WHERE c.chapter_type = 'front_matter'");
    EXPECT_EQ(testing::read_file(working / path), "<p>PRIDE AND PREJUDICE By <em>Jane</em> Austen</p>");
}

// A failure this late has to remove the working folder as well, or a project would stay on disk
// without an entry in the recent list.
TEST_F(ImportProject, FailureLeavesNoProjectBehind) {
    // app-state.json cannot be written where a folder stands: the last step fails.
    fs::create_directories(dir.path() / "app-state.json");
    testing::Answer answer = calls.call(
        "create_project_from_import",
        {{"name", "N"}, {"bookTitle", "B"}, {"chapters", json::Json::parse(R"([{"title":"A","scenes":[]}])")}});
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(working_directories().empty());
}

// A missing `scenes` key is an error, although an unknown key is accepted. Just the start of the
// message is compared, because the detail after the colon is free to vary.
TEST_F(ImportProject, ChaptersAreReadStrictly) {
    testing::Answer answer = calls.call(
        "create_project_from_import",
        {{"name", "N"}, {"bookTitle", "B"}, {"chapters", json::Json::parse(R"([{"title":"A"}])")}});
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.message().starts_with("invalid args `chapters` for command `create_project_from_import`: "))
        << answer.message();
    EXPECT_TRUE(working_directories().empty());
}

// The title is the file name without its extension, and 2 words × 1.3 = 2.6 is cut down to 2
// tokens.
TEST_F(ImportProject, ParseManuscriptCommand) {
    testing::write_file(dir.path() / "story.txt", "[chapter: Prologue]\nOne two.");
    json::Json parsed = calls.ok("parse_manuscript", {{"filePath", (dir.path() / "story.txt").string()}});
    EXPECT_EQ(parsed.dump(),
              R"({"title":"story","front_matter":"","chapters":[{"title":"Prologue","content":"One two.","scenes":)"
              R"([{"title":"","content":"One two.","word_count":2}],"word_count":2}],"word_count":2,)"
              R"("estimated_tokens":2,"markers_detected":true})");
    // story.doc was not created, so this message shows that the extension is judged before a
    // missing file is noticed.
    testing::Answer failure = calls.call("parse_manuscript", {{"filePath", (dir.path() / "story.doc").string()}});
    EXPECT_EQ(failure.value.dump(),
              R"({"type":"invalid","message":"Invalid project: Parse error: Unsupported file type: .doc"})");
}

}  // namespace
}  // namespace pagora::importer
