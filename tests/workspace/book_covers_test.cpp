/*
 * Tests uploading, looking up and deleting book covers, with checks on both the covers folder and
 * the cover_image column, which have to agree. SetUp adds one book and a folder for source images.
 * Uploads copy an image from there to a file named after the book's id and record its relative
 * path in the row. Failing calls are then checked for leaving both sides as they were.
 */
#include "workspace/book_covers.h"
#include "support/image_files.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

class BookCovers : public ManuscriptTest {
protected:
    void SetUp() override {
        ManuscriptTest::SetUp();
        book = add_book(*db, root, "Saga").book.id;
        sources = data_dir / "sources";
        std::filesystem::create_directories(sources);
    }
    // Writes a source image and returns its path. The signature is padded up to size but never
    // cut, so a size below its length has no effect.
    std::string source(const std::string& name, std::size_t size = 16) {
        std::filesystem::path path = sources / name;
        // An image's own first bytes, as the upload checks them.
        std::string bytes = pagora::testing::image_signature_for(name);
        if (bytes.size() < size) bytes += std::string(size - bytes.size(), 'i');
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string stored() { return value("SELECT cover_image FROM books WHERE id = '" + book + "'"); }
    // Directory order is unspecified, so names are sorted before they are joined. Each name is
    // followed by a space, and the folder must exist or the iterator throws.
    std::string covers_listing() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root / "assets/covers")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names) out += name + " ";
        return out;
    }
    std::string book;
    std::filesystem::path sources;
};

TEST_F(BookCovers, AcceptsFiveMebibytesAndRefusesOneByteMore) {
    // The limit is inclusive: a file of exactly max_cover_bytes is accepted and copied whole.
    EXPECT_EQ(upload_book_cover(project_id, book, source("exact.png", max_cover_bytes)),
              "assets/covers/" + book + ".png");
    EXPECT_EQ(std::filesystem::file_size(root / "assets/covers" / (book + ".png")), max_cover_bytes);
    // The message rounds to one decimal, so one byte too many still reads as 5.0 MB.
    EXPECT_EQ(failure_of([&] { upload_book_cover(project_id, book, source("big.png", max_cover_bytes + 1)); }),
              "Invalid project: Image is too large (5.0 MB). Maximum size is 5 MB.");
    // 7 * 1048576 + 400000 is 7740032 bytes; divided by 1048576 that is about 7.38, shown as 7.4.
    EXPECT_EQ(failure_of([&] { upload_book_cover(project_id, book, source("huge.jpg", 7 * 1048576 + 400000)); }),
              "Invalid project: Image is too large (7.4 MB). Maximum size is 5 MB.");
}

TEST_F(BookCovers, RefusesMissingSourcesAndUnsupportedExtensions) {
    struct Case {
        std::string name;
        std::string message;
    };
    // The extension is lower-cased in the message. A name such as ".png" counts as having no
    // extension in std::filesystem, so it gives the same "'.'" as "cover".
    const Case cases[] = {
        {"cover.bmp", "Invalid project: Unsupported image format '.bmp'. Use jpg, png, gif, or webp."},
        {"cover.TIFF", "Invalid project: Unsupported image format '.tiff'. Use jpg, png, gif, or webp."},
        {"cover", "Invalid project: Unsupported image format '.'. Use jpg, png, gif, or webp."},
        {".png", "Invalid project: Unsupported image format '.'. Use jpg, png, gif, or webp."},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(failure_of([&] { upload_book_cover(project_id, book, source(item.name)); }), item.message)
            << item.name;
    }
    std::string missing = (sources / "missing.png").string();
    EXPECT_EQ(failure_of([&] { upload_book_cover(project_id, book, missing); }),
              "Project not found at path: " + missing);
    // None of the refused uploads may have set the column.
    EXPECT_EQ(stored(), "");
}

TEST_F(BookCovers, ABookKeepsOneCoverUnderItsOwnIdAndLowerCaseExtension) {
    // Only the letter case changes: ".JPEG" becomes ".jpeg", not ".jpg".
    EXPECT_EQ(upload_book_cover(project_id, book, source("Photo.JPEG")), "assets/covers/" + book + ".jpeg");
    EXPECT_EQ(covers_listing(), book + ".jpeg ");
    EXPECT_EQ(upload_book_cover(project_id, book, source("next.png")), "assets/covers/" + book + ".png");
    // The new cover has another extension and so another file name; the old file has to be
    // removed, not just overwritten.
    EXPECT_EQ(covers_listing(), book + ".png ");
    EXPECT_EQ(stored(), "assets/covers/" + book + ".png");
    // The row keeps a path relative to the project, while this call answers with the full path.
    EXPECT_EQ(get_book_cover_path(project_id, book), (root / "assets/covers" / (book + ".png")).string());

    // Uploading the current cover file itself keeps it.
    std::string current = (root / "assets/covers" / (book + ".png")).string();
    // Source and target are the same file here, so a plain copy or a clean-up of the old cover
    // could destroy it. The 16 bytes checked next are the default size from source.
    EXPECT_EQ(upload_book_cover(project_id, book, current), "assets/covers/" + book + ".png");
    EXPECT_EQ(std::filesystem::file_size(current), 16u);

    delete_book_cover(project_id, book);
    EXPECT_EQ(covers_listing(), "");
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(get_book_cover_path(project_id, book), "");
    delete_book_cover(project_id, book);  // no cover: still fine
}

TEST_F(BookCovers, AFailedRowUpdateKeepsTheCoverTheRowNames) {
    upload_book_cover(project_id, book, source("old.jpg"));
    db->exec("CREATE TRIGGER refuse_cover BEFORE UPDATE OF cover_image ON books "
             "BEGIN SELECT RAISE(ABORT, 'cover refused'); END");
    // The formats differ on purpose: a leftover new.png would be a second file in the listing,
    // where another jpg would share the old one's name.
    EXPECT_EQ(failure_of([&] { upload_book_cover(project_id, book, source("new.png")); }),
              "Invalid project: Database error: cover refused");
    // The row still names the old file, which is still there; the new copy is not left behind.
    EXPECT_EQ(stored(), "assets/covers/" + book + ".jpg");
    EXPECT_EQ(covers_listing(), book + ".jpg ");
}

TEST_F(BookCovers, NamesComeFromTheBookRowAndStoredPathsStayInTheCoversFolder) {
    // The caller's id is never used as a file name: an unknown book is refused before anything is copied.
    EXPECT_EQ(failure_of([&] { upload_book_cover(project_id, "../../escape", source("a.png")); }),
              "Invalid project: Database error: Query returned no rows");
    // Even the folder is missing, so the book is looked up before anything is created on disk.
    EXPECT_FALSE(std::filesystem::exists(root / "assets/covers"));
    EXPECT_NE(failure_of([&] { delete_book_cover(project_id, "../../escape"); }), "");

    // Looking up an unknown book gives an empty path, whereas uploading and deleting fail for one.
    EXPECT_EQ(get_book_cover_path(project_id, "no-such-book"), "");
    // This file must exist, so that the first two paths below come back empty because of where
    // they point and not because nothing is there.
    std::ofstream(root / "workspace.json") << "{}";
    for (const char* value : {"workspace.json", "assets/covers/../../workspace.json", "/etc/hostname",
                              "assets/covers/missing.png"}) {
        // Puts the path straight into the row, since an upload would only store one it built
        // itself.
        db->exec(std::string("UPDATE books SET cover_image = '") + value + "' WHERE id = '" + book + "'");
        EXPECT_EQ(get_book_cover_path(project_id, book), "") << value;
    }
}

}  // namespace
}  // namespace pagora::workspace::testing
