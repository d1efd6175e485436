/// A scratch application-data folder for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace pagora::testing {

class ScratchHome : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/pagora-project-test-XXXXXX";
        root = mkdtemp(pattern);
        // The final 1 replaces a value left by an earlier test. The data folder itself is not
        // created here.
        setenv("PAGORA_DATA_DIR", (root / "data").c_str(), 1);
    }
    void TearDown() override {
        // Given an error code, remove_all reports a failed delete through it instead of throwing
        // out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static void write(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed when this statement ends, so a read that follows sees the
        // full content.
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path data() const { return root / "data"; }
    std::filesystem::path projects() const { return root / "data" / "projects"; }

    std::filesystem::path root;
};

}  // namespace pagora::testing
