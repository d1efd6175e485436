/*
 * Checks the uploads that must be refused, first by the file's content and then by path, size,
 * format, entity type and id. After each group the image folder must still be empty and the
 * character's image field blank, so a refusal leaves no trace.
 */
#include <fstream>

#include "bible/entity_images_fixture.h"

namespace pagora::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(EntityImages, RefusesFilesWhoseBytesAreNotOfTheirFormat) {
    auto picked = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(sources / name, std::ios::binary) << bytes;
        return (sources / name).string();
    };
    // Opening a FIFO for reading normally blocks until a writer appears, so an upload that tried
    // to read it would hang the test.
    fs::path fifo = sources / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Two cases are close misses: a RIFF file that holds WAVE instead of WEBP, and a PNG signature
    // under a .jpeg name. The RIFF text needs its explicit length of 12 because it contains zero
    // bytes, and the split literal keeps the "E" of "ELF" out of the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {picked("page.png", "<!doctype html><script>alert(1)</script>"), "png"},
        {picked("drawing.gif", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>"), "gif"},
        {picked("program.jpg", "\x7f" "ELF\x02\x01\x01"), "jpg"},
        {picked("photo.webp", std::string("RIFF\0\0\0\0WAVE", 12)), "webp"},
        {picked("photo.jpeg", "\x89PNG\r\n\x1a\n"), "jpeg"},
        {picked("empty.png", ""), "png"},
    };
    for (const auto& [path, extension] : cases) {
        Answer refused = upload(path);
        EXPECT_FALSE(refused.ok) << path;
        EXPECT_EQ(refused.message(), "Invalid project: The file is not a ." + extension +
                                         " image. Use jpg, png, gif, or webp.");
    }
    // A FIFO is refused at once, never read.
    EXPECT_FALSE(upload(fifo.string()).ok);
    EXPECT_EQ(image_files(), std::vector<std::string>{});
    EXPECT_EQ(stored_image(), "");
}

TEST_F(EntityImages, RefusesBeforeTouchingAnyFile) {
    // 3,145,728 bytes are 3 × 1,048,576, reported as 3.0 MB.
    std::string big = source("big.png", 3'145'728);
    // Each row holds path, entity type, expected error type and message. A name without an
    // extension is reported as '.', and "TIFF" is lower-cased in the text.
    const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
        {(sources / "missing.png").string(), "character", "not_found",
         "Project not found at path: " + (sources / "missing.png").string()},
        {big, "character", "invalid", "Invalid project: Image is too large (3.0 MB). Maximum size is 2 MB."},
        {source("noext", 10), "character", "invalid",
         "Invalid project: Unsupported image format '.'. Use jpg, png, gif, or webp."},
        {source("scan.TIFF", 10), "character", "invalid",
         "Invalid project: Unsupported image format '.tiff'. Use jpg, png, gif, or webp."},
        {source("a.png", 10), "world", "invalid", "Invalid project: Unknown entity type: world"},
    };
    for (const auto& [path, type, kind, message] : cases) {
        Answer refused = upload(path, type);
        EXPECT_FALSE(refused.ok) << path;
        EXPECT_EQ(refused.value["type"], kind) << path;
        EXPECT_EQ(refused.message(), message);
    }
    // The id becomes part of the stored file's name, so separators, colons and an empty id are
    // refused. The empty string still counts as a given id and is not replaced by the default
    // character.
    for (const char* bad_id : {"../escape", "a\\b", "c:d", ""}) {
        Answer refused = upload(source("ok.png", 10), "character", bad_id);
        EXPECT_FALSE(refused.ok) << bad_id;
        EXPECT_EQ(refused.value["type"], "invalid");
    }
    EXPECT_EQ(image_files(), std::vector<std::string>{});
    EXPECT_EQ(stored_image(), "");
}

}  // namespace
}  // namespace pagora::testing
