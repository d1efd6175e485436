/*
 * Checks which manuscript files may be read and what text they give. Each test builds its own
 * temporary project folder, reads through strip_scene_html or read_manuscript_file, and compares
 * the text or the reported state. The former answers "" for whatever it can't read; the state
 * tells the reasons apart.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "database/project_layout.h"
#include "index/scene_text.h"

using pagora::db::new_uuid;

namespace pagora::index {
namespace {

class SceneText : public ::testing::Test {
protected:
    void SetUp() override {
        // The fresh UUID keeps runs at the same time out of each other's folders.
        root = std::filesystem::temp_directory_path() / ("pagora-scene-text-" + new_uuid());
        std::filesystem::create_directories(root / "manuscripts");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void write(const std::string& relative, const std::string& text) {
        // The stream is a temporary, so the file is closed and flushed when the statement ends,
        // before a test reads it.
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    std::filesystem::path root;
};

TEST_F(SceneText, ReadsOnlyPlainFilesInsideTheManuscriptsFolder) {
    write("manuscripts/a.md", "<p>One</p><h2>Two</h2>");
    write("manuscripts/plain.md", "just text <b>bold</b>");
    write("manuscripts/heading.md", "<h4>Deep</h4>");
    write("manuscripts/bad.md", "bad \xFF");
    write("secret.md", "<p>secret</p>");
    std::filesystem::create_symlink(root / "secret.md", root / "manuscripts" / "link.md");
    // A path has to end up inside the manuscripts folder, not just start with its name:
    // "manuscripts/../secret.md" and the link to secret.md both give "". The byte FF is not valid
    // UTF-8, so bad.md gives no text either.
    const std::pair<const char*, const char*> cases[] = {
        {"manuscripts/a.md", "One\n\n\n## Two"},
        {"manuscripts/plain.md", "just text <b>bold</b>"},
        {"manuscripts/heading.md", "Deep"},
        {"manuscripts/bad.md", ""},
        {"manuscripts/missing.md", ""},
        {"../../secret.md", ""},
        {"secret.md", ""},
        {"manuscripts/../secret.md", ""},
        {"manuscripts/link.md", ""},
    };
    for (const auto& [path, text] : cases) EXPECT_EQ(strip_scene_html(root, path), text) << path;
    EXPECT_EQ(read_manuscript_file(root, "manuscripts/link.md").state, ManuscriptFile::State::outside);
    EXPECT_EQ(read_manuscript_file(root, "manuscripts/bad.md").state, ManuscriptFile::State::unreadable);
    EXPECT_EQ(read_manuscript_file(root, "manuscripts/missing.md").state, ManuscriptFile::State::missing);
}

TEST_F(SceneText, ASymlinkedManuscriptsFolderIsOutside) {
    // The target lies within the project and holds a readable file, which shows that being under
    // the root is not enough.
    std::filesystem::path elsewhere = root / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere / "a.md", std::ios::binary) << "text";
    // The real folder must go first, since a link can't be created over an existing name.
    std::filesystem::remove_all(root / "manuscripts");
    std::filesystem::create_directory_symlink(elsewhere, root / "manuscripts");
    EXPECT_EQ(read_manuscript_file(root, "manuscripts/a.md").state, ManuscriptFile::State::outside);
}

}  // namespace
}  // namespace pagora::index
