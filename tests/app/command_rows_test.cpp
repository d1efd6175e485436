#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "support/command_calls.h"
#include "tools/tool_tables.h"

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

// Compares a description with its golden file line for line; PAGORA_WRITE_FIXTURES=1 rewrites the file.
void expect_golden(const std::string& described, const std::string& fixture) {
    std::string path = std::string(PAGORA_TEST_FIXTURES) + "/" + fixture;
    if (std::getenv("PAGORA_WRITE_FIXTURES")) std::ofstream(path, std::ios::binary) << described;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::ostringstream golden;
    golden << in.rdbuf();
    std::vector<std::string> output = lines_of(described);
    std::vector<std::string> expected = lines_of(golden.str());
    for (std::size_t index = 0; index < std::max(output.size(), expected.size()); ++index) {
        EXPECT_EQ(index < output.size() ? output[index] : "", index < expected.size() ? expected[index] : "")
            << fixture << " line " << index + 1;
    }
}

// The page's record types, settings defaults, field labels and command wrappers are made from this file and
// the one above (ui/src/ipc/calls.ts, by ui/scripts/gen-commands.mjs); a record whose field, type, presence,
// default, label or order changes must change it too.
TEST(CommandRows, TheRecordsTheRowsHoldAnswerTheGoldenDescription) {
    ipc::Registry registry;
    register_all_commands(registry);
    expect_golden(registry.describe_records(), "ipc/record_rows.jsonl");
}

// The chat panel's cards are titled, ordered and labelled from this file (through ui/src/ipc/calls.ts).
TEST(CommandRows, TheToolRowsAnswerTheGoldenCardDescription) {
    expect_golden(tools::describe_tool_cards(), "ipc/tool_cards.jsonl");
}

// A card that orders or labels a key the tool does not take shows nothing of it: a renamed argument
// must take its card entry along.
TEST(CommandRows, EveryCardKeyIsAnArgumentOfItsTool) {
    for (const std::string& line : lines_of(tools::describe_tool_cards())) {
        nlohmann::json card = nlohmann::json::parse(line);
        const tools::ToolRow* row = tools::find_tool_row(card["name"].get<std::string>());
        ASSERT_NE(row, nullptr) << line;
        std::vector<tools::ArgumentRow> arguments = tools::all_arguments(*row);
        auto takes = [&](const std::string& key) {
            return std::any_of(arguments.begin(), arguments.end(), [&](const auto& argument) { return argument.name == key; });
        };
        for (const nlohmann::json& key : card["order"]) EXPECT_TRUE(takes(key.get<std::string>())) << line;
        for (const auto& [key, label] : card["labels"].items()) EXPECT_TRUE(takes(key)) << line;
    }
}

}  // namespace
}  // namespace pagora
