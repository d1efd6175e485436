#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ipc/ui_assets.h"

namespace pagora::ipc::ui {
namespace {

namespace fs = std::filesystem;

// The built interface holds text and fonts, so between them its files hold every byte value: each one
// must come back from the executable exactly as it is on disk.
TEST(EmbeddedAssets, EveryBuiltFileIsEmbeddedByteForByte) {
    const fs::path dist = fs::path(PAGORA_TEST_FIXTURES) / ".." / ".." / "ui" / "dist";
    ASSERT_TRUE(fs::exists(dist / "index.html")) << dist;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = "/" + fs::relative(entry.path(), dist).generic_string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Asset* asset = find_asset(path);
        ASSERT_NE(asset, nullptr) << path;
        ASSERT_EQ(asset->size, bytes.size()) << path;
        const std::string_view embedded(reinterpret_cast<const char*>(asset->data), asset->size);
        const auto differs = std::mismatch(embedded.begin(), embedded.end(), bytes.begin());
        EXPECT_EQ(differs.first, embedded.end())
            << path << " differs at byte " << (differs.first - embedded.begin()) << " of " << bytes.size();
        ++files;
    }
    EXPECT_GT(files, 1u);
    EXPECT_EQ(find_asset("/no-such-file.js"), nullptr);
}

}  // namespace
}  // namespace pagora::ipc::ui
