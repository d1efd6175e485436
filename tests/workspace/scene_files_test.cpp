/*
 * Checks how scene text is written, read and deleted on disk, and how each write updates the word
 * count in the database. The tests compare the raw bytes of the files with the stored rows,
 * because the two have to stay in step even when a write is refused or breaks off. Refusals come
 * from a locked book, a path outside the manuscripts folder or a stamp that no longer matches the
 * file. One test lowers the process's file size limit to make a write fail part-way, and has to
 * restore it before anything else runs.
 */
#include <signal.h>
#include <sys/resource.h>

#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_paths.h"
#include "workspace/scene_files.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

class SceneFiles : public ManuscriptTest {
protected:
    void SetUp() override {
        ManuscriptTest::SetUp();
        book = add_book(*db, root, "Saga");
        scene = book.scenes[1];
    }
    // Reads the bytes directly, without read_manuscript and its checks. A missing file also gives
    // an empty string, so tests for absence ask the file system instead.
    std::string contents(const std::string& relative) {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int word_count_of(const std::string& id) {
        return count("SELECT word_count FROM scenes WHERE id = '" + id + "'");
    }
    /// Names of every entry of the manuscripts folder, sorted.
    std::string folder_listing() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root / "manuscripts")) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator promises no order, so without sorting two listings of the same
        // folder could differ.
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names) out += name + " ";
        return out;
    }
    BookWithContents book;
    Scene scene;
};

TEST_F(SceneFiles, WriteReplacesTheFileAndStoresTheCountInEveryRowNamingIt) {
    // No space stands between the paragraphs, yet the count is 2: a tag separates words.
    write_manuscript(project_id, scene.manuscript_path, "<p>Hello</p><p>World</p>");
    EXPECT_EQ(contents(scene.manuscript_path), "<p>Hello</p><p>World</p>");
    EXPECT_EQ(word_count_of(scene.id), 2);
    EXPECT_EQ(read_manuscript(root, scene.manuscript_path), "<p>Hello</p><p>World</p>");

    // A soft-deleted row naming the same path is counted too.
    Scene twin = add_scene(*db, root, scene.chapter_id);
    db->exec("UPDATE scenes SET manuscript_path = '" + scene.manuscript_path +
             "', deleted_at = '2024-01-01T00:00:00.000Z' WHERE id = '" + twin.id + "'");
    write_manuscript(project_id, scene.manuscript_path, "<p>one two three</p>");
    EXPECT_EQ(word_count_of(scene.id), 3);
    EXPECT_EQ(word_count_of(twin.id), 3);

    // Written through another spelling of its path, the scene still gets the file's count.
    write_manuscript(project_id, "manuscripts\\" + scene.id + ".md", "<p>four words in all</p>");
    EXPECT_EQ(contents(scene.manuscript_path), "<p>four words in all</p>");
    EXPECT_EQ(word_count_of(scene.id), 4);

    // Empty text leaves an empty file in place and does not delete it.
    write_manuscript(project_id, scene.manuscript_path, "");
    EXPECT_EQ(contents(scene.manuscript_path), "");
    EXPECT_EQ(word_count_of(scene.id), 0);
    EXPECT_EQ(folder_listing().find(".tmp"), std::string::npos);
}

TEST_F(SceneFiles, ALockedBookKeepsItsFileAndAnswersTheLockMessage) {
    write_manuscript(project_id, scene.manuscript_path, "<p>draft</p>");
    db->exec("UPDATE books SET status = 'final' WHERE id = '" + book.book.id + "'");
    EXPECT_EQ(failure_of([&] { write_manuscript(project_id, scene.manuscript_path, "<p>changed</p>"); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
    EXPECT_EQ(failure_of([&] { delete_manuscript(project_id, scene.manuscript_path); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
    // Both refusals have to come before any change, so the text and its count of 1 are still those
    // of the draft.
    EXPECT_EQ(contents(scene.manuscript_path), "<p>draft</p>");
    EXPECT_EQ(word_count_of(scene.id), 1);

    // Another spelling of the same file is the same file, and just as locked.
    const std::string backslashed = "manuscripts\\" + scene.id + ".md";
    EXPECT_EQ(failure_of([&] { write_manuscript(project_id, backslashed, "<p>changed</p>"); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
    EXPECT_EQ(failure_of([&] { delete_manuscript(project_id, backslashed); }),
              "Invalid project: Book is locked (status: final). Change the status to edit.");
    EXPECT_EQ(contents(scene.manuscript_path), "<p>draft</p>");

    // A path that no scene names belongs to no book and is never locked.
    write_manuscript(project_id, "manuscripts/loose.md", "<p>free</p>");
    EXPECT_EQ(contents("manuscripts/loose.md"), "<p>free</p>");
}

TEST_F(SceneFiles, PathsOutsideTheManuscriptsFolderTouchNothing) {
    // This is where "../x.md" would land if it were followed.
    std::filesystem::path outside = root.parent_path() / "x.md";
    // A known content in workspace.json makes an overwrite through "manuscripts/../workspace.json"
    // visible at the end.
    std::ofstream(root / "workspace.json") << "{}";
    // The cases climb out with either kind of slash, start at the root, go into a subfolder, use
    // another extension or leave out the folder. Only a .md file directly inside manuscripts is
    // accepted.
    const char* paths[] = {"../x.md", "/tmp/x.md", "manuscripts/../workspace.json", "manuscripts/sub/x.md",
                           "manuscripts/x.txt", "workspace.json", "manuscripts\\..\\..\\x.md"};
    for (const char* path : paths) {
        // Reading such a path gives empty text, while writing and deleting fail, so a caller
        // cannot tell from a read alone that a path was refused.
        EXPECT_EQ(read_manuscript(root, path), "") << path;
        EXPECT_EQ(failure_of([&] { write_manuscript(project_id, path, "<p>x</p>"); }),
                  std::string("Invalid project: ") + outside_manuscripts_message(path))
            << path;
        EXPECT_NE(failure_of([&] { delete_manuscript(project_id, path); }), "") << path;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(root / "manuscripts/sub"));
    EXPECT_EQ(contents("workspace.json"), "{}");
    // The empty path is nothing to do.
    EXPECT_EQ(read_manuscript(root, ""), "");
    EXPECT_EQ(failure_of([&] { write_manuscript(project_id, "", "<p>x</p>"); }), "");
    EXPECT_EQ(failure_of([&] { delete_manuscript(project_id, ""); }), "");
}

TEST_F(SceneFiles, ReadFindsNothingWhereNoFileIsAndRefusesTextThatIsNotUtf8) {
    EXPECT_EQ(read_manuscript(root, "manuscripts/missing.md"), "");
    // A folder may have a name that passes the path rules. It reads as empty, and deleting it does
    // nothing.
    std::filesystem::create_directories(root / "manuscripts/folder.md");
    EXPECT_EQ(read_manuscript(root, "manuscripts/folder.md"), "");
    // The byte FF never occurs in UTF-8. The read fails as an IO error and does not hand back
    // damaged text that a later save would make permanent.
    std::ofstream(root / "manuscripts/bad.md", std::ios::binary) << "<p>\xFF</p>";
    EXPECT_EQ(failure_of([&] { read_manuscript(root, "manuscripts/bad.md"); }).rfind("IO error: ", 0), 0u);

    EXPECT_EQ(failure_of([&] { delete_manuscript(project_id, "manuscripts/missing.md"); }), "");
    EXPECT_EQ(failure_of([&] { delete_manuscript(project_id, "manuscripts/folder.md"); }), "");
    EXPECT_TRUE(std::filesystem::is_directory(root / "manuscripts/folder.md"));
    delete_manuscript(project_id, scene.manuscript_path);
    EXPECT_FALSE(file_exists(scene.manuscript_path));
}

TEST_F(SceneFiles, AWriteThatFailsMidwayLeavesTheOldTextWholeAndNoTemporaryFile) {
    // The old text is 3007 bytes and fits under the limit of 4096 set below; the new one is 100007
    // bytes and does not.
    const std::string old_text = "<p>" + std::string(3000, 'o') + "</p>";
    write_manuscript(project_id, scene.manuscript_path, old_text);
    std::string before = folder_listing();

    // Files may grow to 4096 bytes: the new text's write stops part-way with EFBIG.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, the write call returns an error
    // that the code can handle.
    auto previous_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The failure is only stored here and checked after the limit and the handler are back,
    // because the limit holds for every file this process writes.
    std::string failure = failure_of([&] {
        write_manuscript(project_id, scene.manuscript_path, "<p>" + std::string(100000, 'n') + "</p>");
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(failure.rfind("IO error: ", 0), 0u) << failure;
    EXPECT_EQ(contents(scene.manuscript_path), old_text);
    // The same listing as before means that the half-written temporary file was removed as well.
    EXPECT_EQ(folder_listing(), before);
    EXPECT_EQ(word_count_of(scene.id), 1);
}

TEST_F(SceneFiles, AStampIsTheFnv1aOfTheTextsBytes) {
    // The page computes the same stamps; its test holds the same table.
    EXPECT_EQ(scene_text_stamp(""), "cbf29ce484222325");
    EXPECT_EQ(scene_text_stamp("a"), "af63dc4c8601ec8c");
    // The apostrophe takes three bytes in UTF-8 and the accented letter two, so a stamp made from
    // characters instead of bytes would differ here.
    EXPECT_EQ(scene_text_stamp("<p>Mara\u2019s caf\u00e9</p>"), "28b6a1ce96041151");
}

TEST_F(SceneFiles, AWriteBasedOnOlderTextThanTheFilesIsRefusedAndKeepsTheOtherWritersWords) {
    const std::string first = "<p>The first page saved this.</p>";
    write_manuscript(project_id, scene.manuscript_path, "<p>read by both pages</p>");
    // This stamp stands for what two pages have both read. The first save made with it succeeds
    // and changes the file, which makes the same stamp out of date for the second.
    const std::string both_read = scene_text_stamp("<p>read by both pages</p>");
    write_manuscript(project_id, scene.manuscript_path, first, both_read);
    EXPECT_EQ(contents(scene.manuscript_path), first);

    EXPECT_EQ(failure_of([&] { write_manuscript(project_id, scene.manuscript_path, "<p>stale</p>", both_read); }),
              std::string("Invalid project: ") + stale_scene_message);
    EXPECT_EQ(contents(scene.manuscript_path), first);
    EXPECT_EQ(folder_listing().find(".tmp"), std::string::npos);

    // Based on what it wrote, the first page goes on; a write without a base is never compared.
    write_manuscript(project_id, scene.manuscript_path, "<p>again</p>", scene_text_stamp(first));
    EXPECT_EQ(contents(scene.manuscript_path), "<p>again</p>");
    write_manuscript(project_id, scene.manuscript_path, "<p>unbased</p>");
    EXPECT_EQ(contents(scene.manuscript_path), "<p>unbased</p>");

    // No file yet reads as the empty text.
    write_manuscript(project_id, "manuscripts/fresh.md", "<p>new</p>", scene_text_stamp(""));
    EXPECT_EQ(contents("manuscripts/fresh.md"), "<p>new</p>");
}

TEST_F(SceneFiles, TheWriteGoesAheadWhenTheDatabaseDoesNotOpen) {
    // The fixture's own connection is closed before its file is removed and replaced.
    db.reset();
    std::filesystem::remove(root / "database.sqlite");
    std::filesystem::create_directories(root / "database.sqlite");  // cannot be opened as a database
    // Neither the lock nor the word count can reach the database now. The text is saved all the
    // same, so a broken database does not cost the writer any words.
    write_manuscript(project_id, scene.manuscript_path, "<p>kept anyway</p>");
    EXPECT_EQ(contents(scene.manuscript_path), "<p>kept anyway</p>");
}

}  // namespace
}  // namespace pagora::workspace::testing
