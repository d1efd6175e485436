/*
 * Gives a running test its own scratch folder, named from the process id and the test's name; it
 * must be built while a test runs, because current_test_info() is null otherwise.
 */
#include "app/setup_hook_fixture.h"

#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace pagora::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    path = fs::temp_directory_path() / ("pagora-setup-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by an earlier process with the same id would otherwise show up in this run.
    fs::remove_all(path);
    fs::create_directories(path);
}

TempDir::~TempDir() { fs::remove_all(path); }

std::string TempDir::touch(const std::string& name) const {
    std::ofstream(path / name) << "x";
    return (path / name).string();
}

}  // namespace pagora::testing
