/*
 * Checks which paths two scope lookups accept and which media type a file name maps to. Both scope
 * tests build a tree of wanted and unwanted files in the temporary folder, point PAGORA_DATA_DIR
 * at it and run a table of paths with the verdict expected. The variable belongs to the whole
 * process, so it is put back before the tree is deleted.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "files/asset_scope.h"

using pagora::files::asset_in_scope;
using pagora::files::asset_mime_type;
using pagora::files::project_asset_in_scope;

namespace pagora {
namespace {

namespace fs = std::filesystem;

TEST(AssetScope, OnlyFilesInsideTheDataFolder) {
    fs::path base = fs::temp_directory_path() / ("pagora-assets-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left; the id in the name keeps
    // test processes running at once apart.
    fs::remove_all(base);
    fs::path data = base / "data";
    fs::create_directories(data / "projects" / "p" / "assets" / "covers");
    fs::create_directories(base / "data-other");
    std::ofstream(data / "projects" / "p" / "assets" / "covers" / "c.png") << "png";
    std::ofstream(base / "outside.txt") << "secret";
    std::ofstream(data / "credentials.key") << "key";
    std::ofstream(base / "data-other" / "x.png") << "x";
    fs::create_symlink(base / "outside.txt", data / "link.txt");
    const char* saved = std::getenv("PAGORA_DATA_DIR");
    // Copied before setenv, which may invalidate the memory getenv returned. Afterwards `saved`
    // serves only to tell an unset variable from an empty one.
    std::string saved_value = saved ? saved : "";
    ::setenv("PAGORA_DATA_DIR", data.c_str(), 1);

    // The climbing path resolves to base/outside.txt, a file that exists, so it is refused for its
    // place and not for being missing.
    const std::pair<std::string, bool> cases[] = {
        {(data / "projects/p/assets/covers/c.png").string(), true},
        {(data / "projects/p/assets/covers/../covers/c.png").string(), true},
        {(data / "projects/../../outside.txt").string(), false},
        {(data / "link.txt").string(), false},  // a link leading out
        {(base / "data-other/x.png").string(), false},  // a sibling whose name starts alike
        {(data / "projects").string(), false},  // a folder
        {(data / "missing.png").string(), false},
        {(data / "credentials.key").string(), false},  // the sealing key stays out of pages
        {"projects/p/assets/covers/c.png", false},  // relative
        {data.string(), false},
        {"", false},
    };
    for (const auto& [path, allowed] : cases) {
        EXPECT_EQ(asset_in_scope(path).has_value(), allowed) << path;
    }
    // The value handed back is the resolved path. The expectation goes through canonical too,
    // because the temporary folder may itself be reached through a link.
    EXPECT_EQ(asset_in_scope((data / "projects/p/assets/covers/c.png").string()),
              fs::canonical(data / "projects/p/assets/covers/c.png"));

    if (saved) ::setenv("PAGORA_DATA_DIR", saved_value.c_str(), 1);
    else ::unsetenv("PAGORA_DATA_DIR");
    fs::remove_all(base);
}

TEST(AssetScope, TheAssetRouteServesOnlyProjectsAssets) {
    fs::path base = fs::temp_directory_path() / ("pagora-project-assets-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::path data = base / "data";
    fs::path project = data / "projects" / "p";
    fs::create_directories(project / "assets" / "covers");
    // Laid out like a project with assets, so that nothing but the folder's name sets it apart.
    fs::create_directories(data / "projects" / "_temp_unpack" / "assets");
    std::ofstream(project / "assets" / "covers" / "c.png") << "png";
    std::ofstream(project / "cover.png") << "png";
    std::ofstream(project / "database.sqlite") << "db";
    std::ofstream(data / "app-state.json") << "{}";
    std::ofstream(data / "settings.json") << "{}";
    std::ofstream(data / "projects" / "_temp_unpack" / "assets" / "x.png") << "x";
    fs::create_symlink(data / "app-state.json", project / "assets" / "state.png");
    const char* saved = std::getenv("PAGORA_DATA_DIR");
    std::string saved_value = saved ? saved : "";
    ::setenv("PAGORA_DATA_DIR", data.c_str(), 1);

    // The refused paths all exist below the data folder, so a refusal here comes from the narrower
    // rule about a project's assets.
    const std::pair<fs::path, bool> cases[] = {
        {project / "assets/covers/c.png", true},
        {project / "assets/covers/../covers/c.png", true},
        {data / "app-state.json", false},
        {data / "settings.json", false},
        {project / "database.sqlite", false},  // the project, outside its assets
        {project / "cover.png", false},
        {project / "assets", false},
        {project / "assets/state.png", false},  // a link out of the assets
        {data / "projects/_temp_unpack/assets/x.png", false},  // the unpacking area
    };
    for (const auto& [path, allowed] : cases) {
        EXPECT_EQ(project_asset_in_scope(path.string()).has_value(), allowed) << path;
    }

    if (saved) ::setenv("PAGORA_DATA_DIR", saved_value.c_str(), 1);
    else ::unsetenv("PAGORA_DATA_DIR");
    fs::remove_all(base);
}

// No file is created at these paths: the type comes from the name alone, ignoring the extension's
// case, with a generic type when there is no extension.
TEST(AssetScope, MediaTypeByExtension) {
    EXPECT_STREQ(asset_mime_type("/a/cover.PNG"), "image/png");
    EXPECT_STREQ(asset_mime_type("/a/photo.jpeg"), "image/jpeg");
    EXPECT_STREQ(asset_mime_type("/a/map.svg"), "image/svg+xml");
    EXPECT_STREQ(asset_mime_type("/a/notes"), "application/octet-stream");
}

}  // namespace
}  // namespace pagora
