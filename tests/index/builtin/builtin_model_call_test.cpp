// `pagora call` finds the model beside the program from any working folder and reaches it through
// the test seams.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/scratch_data_dir.h"

namespace pagora::index::builtin {
namespace {

/// Runs the program in `folder` with `arguments` (fixed test text, quoted by the caller); answers stdout.
std::string run_in(const std::filesystem::path& folder, const std::string& arguments, int& status) {
    std::string command = "cd '" + folder.string() + "' && '" PAGORA_BINARY "' " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, read);
        status = ::pclose(pipe);
    }
    return out;
}

TEST(BuiltinModelCall, TheCommandLineFindsTheModelBesideTheProgram) {
#ifndef PAGORA_TEST_COMMANDS
    GTEST_SKIP() << "the program is built without its dev_ commands";
#endif
    testing::ScratchDataDir data;
    int status = -1;
    std::string ids = run_in(data.path(), R"(call dev_builtin_tokenize '{"texts":["Hello, world!","don'"'"'t"]}')", status);
    ASSERT_EQ(status, 0) << ids;
    EXPECT_EQ(nlohmann::json::parse(ids), nlohmann::json::parse("[[101,7592,1010,2088,999,102],[101,2123,1005,1056,102]]"));

    std::string vectors = run_in(data.path(), R"(call dev_builtin_embed '{"texts":["The cat sat on the mat."]}')", status);
    ASSERT_EQ(status, 0) << vectors;
    auto answer = nlohmann::json::parse(vectors);
    ASSERT_EQ(answer.size(), 1u);
    ASSERT_EQ(answer[0].size(), 384u);
    double squares = 0;
    for (double value : answer[0]) squares += value * value;
    EXPECT_NEAR(std::sqrt(squares), 1.0, 1e-5);
}

}  // namespace
}  // namespace pagora::index::builtin
