/*
 * Adds one character and a folder of made-up image files to the scratch project, and wraps the
 * upload command and the listing of stored images for the tests.
 */
#include "bible/entity_images_fixture.h"

#include <fstream>

#include "bible/bible_fixture.h"
#include "support/image_files.h"

namespace pagora::testing {

namespace fs = std::filesystem;

void EntityImages::SetUp() {
    // The base setup must come first: it creates data_dir and registers the command used on the
    // next line.
    BibleTest::SetUp();
    character = ok("add_character", {{"name", "Mara"}, {"role", "minor"}})["id"];
    sources = data_dir / "picked";
    fs::create_directories(sources);
}

// The name decides the leading bytes; marker is used just when no signature is known for it. Zeros
// then fill up to size, but a signature longer than size is written whole.
std::string EntityImages::source(const std::string& name, std::size_t size, char marker) {
    fs::path path = sources / name;
    std::ofstream out(path, std::ios::binary);
    // An image's own first bytes, as the upload checks them.
    std::string bytes = pagora::testing::image_signature_for(name);
    if (bytes.empty() && size) bytes += marker;
    if (bytes.size() < size) bytes += std::string(size - bytes.size(), '0');
    out << bytes;
    return path.string();
}

Answer EntityImages::upload(const std::string& path, const std::string& type,
              const std::optional<std::string>& id) {
    return call("upload_entity_image",
                {{"entityType", type}, {"entityId", id.value_or(character)}, {"sourcePath", path}});
}

std::vector<std::string> EntityImages::image_files() {
    std::vector<std::string> out;
    fs::path folder = working_dir / "assets" / "entities";
    // Iterating a missing folder would throw, so it counts as holding no images.
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pagora::testing
