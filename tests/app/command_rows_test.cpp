#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "support/command_calls.h"

using pagora::app::register_all_commands;

namespace pagora {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The page's command wrappers are checked against this file (ui/src/ipc/commandContract.test.ts); a row whose
// name, key, key type or answer changes must change it too: run this test with PAGORA_WRITE_FIXTURES=1 to
// rewrite it.
TEST(CommandRows, TheTableAnswersTheGoldenDescriptionLineForLine) {
#ifndef PAGORA_TEST_COMMANDS
    GTEST_SKIP() << "built without the dev_ commands";
#endif
    pagora::testing::CommandCalls calls;
    register_all_commands(calls.registry);
    json::Json answer = calls.ok("dev_command_rows");
    ASSERT_TRUE(answer.is_string()) << answer.dump();
    std::string path = std::string(PAGORA_TEST_FIXTURES) + "/ipc/command_rows.jsonl";
    if (std::getenv("PAGORA_WRITE_FIXTURES")) std::ofstream(path, std::ios::binary) << answer.get<std::string>();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream golden;
    golden << in.rdbuf();

    std::vector<std::string> output = lines_of(answer.get<std::string>());
    std::vector<std::string> expected = lines_of(golden.str());
    for (std::size_t index = 0; index < std::max(output.size(), expected.size()); ++index) {
        EXPECT_EQ(index < output.size() ? output[index] : "", index < expected.size() ? expected[index] : "")
            << "line " << index + 1;
    }
}

// The page's record types, settings defaults and command wrappers are made from this file and the one above
// (ui/src/ipc/commands.ts, by ui/scripts/gen-commands.mjs); a record whose field, type, presence or default
// changes must change it too: run this test with PAGORA_WRITE_FIXTURES=1 to rewrite it.
TEST(CommandRows, TheRecordsTheRowsHoldAnswerTheGoldenDescription) {
    ipc::Registry registry;
    register_all_commands(registry);
    std::string described = registry.describe_records();
    std::string path = std::string(PAGORA_TEST_FIXTURES) + "/ipc/record_rows.jsonl";
    if (std::getenv("PAGORA_WRITE_FIXTURES")) std::ofstream(path, std::ios::binary) << described;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream golden;
    golden << in.rdbuf();
    std::vector<std::string> output = lines_of(described);
    std::vector<std::string> expected = lines_of(golden.str());
    for (std::size_t index = 0; index < std::max(output.size(), expected.size()); ++index) {
        EXPECT_EQ(index < output.size() ? output[index] : "", index < expected.size() ? expected[index] : "")
            << "line " << index + 1;
    }
}

}  // namespace
}  // namespace pagora
