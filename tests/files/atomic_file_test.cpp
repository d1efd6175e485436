#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "files/atomic_file.h"
#include "settings/settings_file.h"
#include "support/scratch_data_dir.h"

using pagora::files::create_file_atomically;
using pagora::files::write_file_atomically;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;
using pagora::settings::save_settings;
using pagora::settings::settings_default;

namespace pagora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDataDir;
using testing::write_file;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacingKeepsTheModeAndCreatingNeverReplaces) {
    ScratchDataDir scratch;
    fs::path file = scratch.path() / "data.json";

    EXPECT_TRUE(create_file_atomically(file, "first", 0600));
    EXPECT_EQ(read_file(file), "first");
    EXPECT_EQ(mode_of(file), 0600u);

    // Another writer's file stays as it is, and no temporary file is left beside it.
    EXPECT_FALSE(create_file_atomically(file, "second", 0644));
    EXPECT_EQ(read_file(file), "first");
    EXPECT_EQ(entries_in(scratch.path()), 1u);

    write_file_atomically(file, "third", 0644);
    EXPECT_EQ(read_file(file), "third");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(entries_in(scratch.path()), 1u);
}

// The program and `pagora call` may both find no settings file at once: the one that writes the defaults
// must not land over the author's settings that the other saved meanwhile.
TEST(AtomicFile, DefaultsNeverLandOverSettingsSavedMeanwhile) {
    Settings chosen = settings_default();
    chosen.ollama_base_url = "http://127.0.0.1:1";
    chosen.embedding_model = "chosen";
    for (int round = 0; round < 200; ++round) {
        ScratchDataDir scratch;
        std::thread reader([] { load_ai_settings(); });
        std::thread writer([&] { save_settings(chosen); });
        reader.join();
        writer.join();
        ASSERT_EQ(load_ai_settings(), chosen) << "round " << round;
    }
}

}  // namespace
}  // namespace pagora
