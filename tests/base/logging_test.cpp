#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/logging.h"

namespace pagora::logging {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pagora-log-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        file = dir / "logs" / "pagora.log";
    }
    void TearDown() override {
        silence();
        fs::remove_all(dir);
    }
    void leave_old_log(std::size_t bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << std::string(bytes - 1, 'x') << '\n';
    }

    fs::path dir;
    fs::path file;
};

TEST(LogFormat, WritesUtcDateTimeTargetAndLevel) {
    using namespace std::chrono;
    // 2026-03-03 14:05:09.750 UTC
    system_clock::time_point time{seconds(1772546709) + milliseconds(750)};
    EXPECT_EQ(format_record(time, "app_lib::vcs", spdlog::level::warn, "Snapshot done"),
              "[2026-03-03][14:05:09][app_lib::vcs][WARN] Snapshot done");
    EXPECT_EQ(format_record(time, "app_lib", spdlog::level::err, "x"), "[2026-03-03][14:05:09][app_lib][ERROR] x");
    EXPECT_EQ(format_record(time, "app_lib", spdlog::level::info, ""), "[2026-03-03][14:05:09][app_lib][INFO] ");
}

TEST_F(LogFileTest, WritesInfoAndAboveUnderEachTargetAndMirrorsThem) {
    std::vector<std::pair<std::string, int>> mirrored;
    start_logging(file, [&](const std::string& message, int level) { mirrored.emplace_back(message, level); });
    spdlog::info("started");
    spdlog::debug("dropped");
    target("app_lib::commands")->warn("careful {}", 1);
    target("app_lib::database")->error("broken");
    target("app_lib::database")->trace("dropped too");

    std::istringstream lines(read_all(file));
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) seen.push_back(line.substr(22));  // after the date and time
    EXPECT_EQ(seen, (std::vector<std::string>{"[app_lib][INFO] started", "[app_lib::commands][WARN] careful 1",
                                              "[app_lib::database][ERROR] broken"}));
    ASSERT_EQ(mirrored.size(), 3u);
    EXPECT_EQ(mirrored[1].first.substr(22), "[app_lib::commands][WARN] careful 1");
    EXPECT_EQ(mirrored[0].second, 3);
    EXPECT_EQ(mirrored[1].second, 4);
    EXPECT_EQ(mirrored[2].second, 5);
    EXPECT_TRUE(std::string(read_all(file)).find("dropped") == std::string::npos);
}

TEST_F(LogFileTest, AMirrorThatLogsAgainNeitherDeadlocksNorLoops) {
    int mirrored = 0;
    start_logging(file, [&](const std::string&, int) {
        ++mirrored;
        spdlog::warn("seen by the mirror");
    });
    spdlog::info("first");
    EXPECT_EQ(mirrored, 1);
    std::string text = read_all(file);
    EXPECT_NE(text.find("[app_lib][INFO] first"), std::string::npos);
    EXPECT_NE(text.find("[app_lib][WARN] seen by the mirror"), std::string::npos);
}

TEST_F(LogFileTest, AnOldLogOverTheLimitIsReplacedAtStart) {
    leave_old_log(50000);
    start_logging(file);
    EXPECT_EQ(fs::file_size(file), 0u);
    spdlog::info("fresh");
    std::string text = read_all(file);
    EXPECT_EQ(text.substr(22), "[app_lib][INFO] fresh\n");
}

TEST_F(LogFileTest, AnOldLogUnderTheLimitGrowsUntilAWriteWouldPassIt) {
    leave_old_log(30000);
    start_logging(file);
    EXPECT_EQ(fs::file_size(file), 30000u);
    const std::string message(76, 'm');  // 22 + 16 + 76 + line end = 115 bytes a record
    std::size_t expected = 30000;
    int records = 0;
    while (expected + 115 <= log_size_limit) {
        spdlog::info("{}", message);
        expected += 115;
        ++records;
        ASSERT_EQ(fs::file_size(file), expected);
    }
    EXPECT_EQ(records, 86);
    spdlog::info("{}", message);  // would take it past 40000: the file starts afresh with this record
    EXPECT_EQ(fs::file_size(file), 115u);
    EXPECT_EQ(read_all(file).substr(22), "[app_lib][INFO] " + message + "\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(LogFileTest, TheFileIsTheOwnersAloneAndConfiguredCredentialsNeverReachIt) {
    // A log left readable to others by an earlier run is closed to them too.
    leave_old_log(10);
    fs::permissions(file, fs::perms(0644));
    std::vector<std::string> mirrored;
    start_logging(file, [&](const std::string& message, int) { mirrored.push_back(message); });
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));

    const std::string key = "sk-ant-api03-Zq9secretvalue";
    add_secrets({key, "", "short", "sk-proj-otherkey123"});
    spdlog::warn("Provider health check failed: Incorrect API key provided: {}; again {}", key, key);
    target("app_lib::providers")->error("{} and {}", "sk-proj-otherkey123", "short words stay");
    std::string text = read_all(file);
    EXPECT_EQ(text.find("sk-ant"), std::string::npos) << text;
    EXPECT_EQ(text.find("otherkey"), std::string::npos) << text;
    EXPECT_NE(text.find("Incorrect API key provided: ********; again ********"), std::string::npos) << text;
    EXPECT_NE(text.find("short words stay"), std::string::npos) << text;
    for (const std::string& line : mirrored) EXPECT_EQ(line.find(key), std::string::npos) << line;
    EXPECT_EQ(mask_secrets("x" + key + key + "y"), "x****************y");
}

TEST_F(LogFileTest, ANewFileIsCreatedForTheOwnerOnly) {
    start_logging(file);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));
}

TEST(LogDir, FollowsTheDataFolderOverrideElseTheApplicationIdentifier) {
    const char* saved_data = std::getenv("PAGORA_DATA_DIR");
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    std::string data = saved_data ? saved_data : "";
    std::string xdg = saved_xdg ? saved_xdg : "";
    ::setenv("PAGORA_DATA_DIR", "/tmp/pagora-data", 1);
    EXPECT_EQ(log_dir(), fs::path("/tmp/pagora-data/logs"));
    ::unsetenv("PAGORA_DATA_DIR");
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(log_file_path(), fs::path("/tmp/xdg/app.pagora/logs/pagora.log"));
    if (saved_data) ::setenv("PAGORA_DATA_DIR", data.c_str(), 1);
    if (saved_xdg) ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace pagora::logging
