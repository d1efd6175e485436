/*
 * Checks which stored manuscript paths are accepted and what creating and deleting files does with
 * the rest. The first test is pure path work on a root that need not exist; the second uses a real
 * temporary folder.
 */
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_paths.h"

using pagora::db::new_uuid;

namespace pagora::workspace::testing {
namespace {

TEST(ManuscriptPaths, OnlyPathsInsideTheManuscriptsFolderResolve) {
    const std::filesystem::path root = "/work/root";
    struct Case {
        const char* stored;
        const char* resolved;  // "" when refused
    };
    // Accepted paths name an .md file directly inside manuscripts, with either slash; the result
    // uses forward slashes.
    const Case cases[] = {
        {"manuscripts/abc.md", "/work/root/manuscripts/abc.md"},
        {"manuscripts\\abc.md", "/work/root/manuscripts/abc.md"},
        {"", ""},
        {"manuscripts", ""},
        {"manuscripts/", ""},
        {"/etc/passwd", ""},
        {"manuscripts/../database.sqlite", ""},
        {"manuscripts\\..\\database.sqlite", ""},
        {"manuscripts/./a.md", ""},
        {"../manuscripts/a.md", ""},
        {"assets/covers/a.png", ""},
        {"workspace.json", ""},
        {"manuscripts/sub/abc.md", ""},
        {"manuscripts/abc.txt", ""},
        {"manuscripts/.md", ""},
        {"manuscripts//abc.md", ""},
    };
    for (const Case& item : cases) {
        auto resolved = resolve_manuscript_path(root, item.stored);
        EXPECT_EQ(resolved ? resolved->string() : "", item.resolved) << item.stored;
    }
}

TEST(ManuscriptPaths, EnsureCreatesOnlyMissingFilesAndDeleteOnlyRemovesFilesInside) {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("pagora-paths-" + new_uuid());
    std::filesystem::create_directories(root);
    ensure_manuscript_file(root, "manuscripts/new.md");
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "manuscripts/new.md"));
    // Five bytes of prose show whether the second ensure call truncates an existing file.
    std::ofstream(root / "manuscripts/new.md") << "prose";
    ensure_manuscript_file(root, "manuscripts/new.md");
    EXPECT_EQ(std::filesystem::file_size(root / "manuscripts/new.md"), 5u);
    ensure_manuscript_file(root, "../escaped.md");
    EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "escaped.md"));

    std::ofstream(root / "database.sqlite") << "db";
    // The folder's name passes the path rules, so only a check of the file type can spare it.
    std::filesystem::create_directories(root / "manuscripts/folder.md");
    // The absolute path matters because joining it to root would yield the real database file. The
    // one deletable file comes last, proving that missing or refused entries do not stop the
    // batch.
    delete_manuscript_files(root, {"manuscripts/missing.md", "manuscripts/../database.sqlite", (root / "database.sqlite").string(),
                                   "manuscripts/folder.md", "manuscripts/new.md"});
    EXPECT_FALSE(std::filesystem::exists(root / "manuscripts/new.md"));
    EXPECT_TRUE(std::filesystem::exists(root / "database.sqlite"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "manuscripts/folder.md"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace pagora::workspace::testing
