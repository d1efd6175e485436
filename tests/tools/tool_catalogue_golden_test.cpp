/*
 * Runs the dev_tool_catalogue command through a newly filled registry and holds its text answer,
 * one JSON object per line, against a stored file and against the name lists of catalogue(). The
 * answer is compared line by line, then as a whole, and last by the tool name parsed out of each
 * line. Without PAGORA_TEST_COMMANDS the test skips itself before any of this runs.
 */
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "support/command_calls.h"
#include "tools/tool_catalogue_fixture.h"

using pagora::app::register_all_commands;

namespace pagora::tools {
namespace {

using nlohmann::json;
using testing::catalogue;
using testing::Group;
using testing::read_fixture;
using testing::split_lines;

TEST(ToolCatalogue, DevSeamAnswersTheGoldenCatalogueByteForByte) {
#ifndef PAGORA_TEST_COMMANDS
    GTEST_SKIP() << "built without the dev_ commands";
#endif
    pagora::testing::CommandCalls calls;
    register_all_commands(calls.registry);
    pagora::json::Json answer = calls.ok("dev_tool_catalogue");
    ASSERT_TRUE(answer.is_string()) << answer.dump();
    const std::string output = answer.get<std::string>();
    // A tool row or a field its arguments come from changes the file: PAGORA_WRITE_FIXTURES=1 rewrites it.
    if (std::getenv("PAGORA_WRITE_FIXTURES")) {
        // The temporary stream closes at the end of this statement, so the read below already gets
        // the new bytes.
        std::ofstream(std::string(PAGORA_TEST_FIXTURES) + "/tools/tool_catalogue.jsonl", std::ios::binary) << output;
    }
    const std::string golden = read_fixture("tools/tool_catalogue.jsonl");

    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    std::vector<std::string> output_lines = split_lines(output);
    std::vector<std::string> golden_lines = split_lines(golden);
    ASSERT_EQ(output_lines.size(), 34u);
    ASSERT_EQ(output_lines.size(), golden_lines.size());
    for (std::size_t index = 0; index < output_lines.size(); ++index) {
        EXPECT_EQ(output_lines[index], golden_lines[index]) << "line " << index + 1;
    }
    EXPECT_TRUE(output == golden) << "the output differs from the golden file";

    std::vector<std::string> expected_names;
    for (const Group& group : catalogue()) {
        expected_names.insert(expected_names.end(), group.names.begin(), group.names.end());
    }
    std::vector<std::string> names;
    for (const std::string& line : output_lines) {
        // Searching backwards from position 0 makes rfind a plain prefix test.
        EXPECT_EQ(line.rfind(R"({"name":")", 0), 0u) << line.substr(0, 40);
        names.push_back(json::parse(line).at("name").get<std::string>());
    }
    EXPECT_EQ(names, expected_names);
    // A name listed twice in the groups and answered twice would pass the comparison above, so
    // distinct names are counted separately.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name twice";
}

}  // namespace
}  // namespace pagora::tools
