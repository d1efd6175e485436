// Every command that talks to a model fails alike when the settings file cannot be read.
#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "app/managed_states.h"
#include "brainstorm/brainstorm_commands.h"
#include "chat/memory_distilling.h"
#include "chat_turn/chat_turn_commands.h"
#include "importer/extraction_run.h"
#include "support/command_calls.h"
#include "support/scratch_data_dir.h"

using pagora::app::register_managed_states;

namespace pagora::testing {
namespace {

TEST(CommandSettings, AnUnreadableSettingsFileGivesOneErrorFromEveryAiCommand) {
    ScratchDataDir data;
    write_file(data.settings_file(), "{\"generation_model\": \"\xff\xfe\"}");
    CommandCalls commands;
    chat_turn::register_chat_turn_commands(commands.registry);
    brainstorm::register_brainstorm_commands(commands.registry);
    chat::register_memory_distilling_command(commands.registry);
    importer::register_extraction_commands(commands.registry);
    register_managed_states(commands.states);

    const json::Json calls[] = {
        {{"command", "chat_send_message"},
         {"args",
          {{"projectId", "p"}, {"groupId", "g"}, {"message", "Hi"}, {"history", json::Json::array()}, {"onEvent", 1}}}},
        {{"command", "generate_ai_summary"}, {"args", {{"projectId", "p"}, {"targetType", "book"}, {"targetId", "b"}}}},
        {{"command", "generate_memory_from_chat"}, {"args", {{"projectId", "p"}, {"groupId", "g"}}}},
        {{"command", "brainstorm_send_message"},
         {"args", {{"messages", json::Json::array()}, {"extractedData", nullptr}, {"onEvent", 1}}}},
        {{"command", "extract_entities"}, {"args", {{"chapters", json::Json::array()}, {"onEvent", 1}}}},
    };
    const json::Json expected = {{"type", "invalid"},
                                 {"message", "Invalid project: Settings error: IO error: stream did not contain "
                                             "valid UTF-8"}};
    for (const json::Json& entry : calls) {
        const std::string name = entry["command"].get<std::string>();
        SCOPED_TRACE(name);
        std::vector<json::Json> events;
        Answer answer = run_command(commands.registry, commands.states, name, entry["args"],
                                    [&](const json::Json& event) { events.push_back(event); });
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, expected) << answer.value.dump();
        EXPECT_TRUE(events.empty());
    }
}

}  // namespace
}  // namespace pagora::testing
