/*
 * Connects the brainstorm chat and the AI summaries to the IPC registry. The handlers hold no
 * logic of their own: they pass the caller's arguments on, and the summary's text goes back as the
 * command's result, while a chat turn is handed a channel for its events.
 */
#include "brainstorm/brainstorm_commands.h"

#include "brainstorm/ai_summaries.h"
#include "brainstorm/brainstorm_turn.h"
#include "ipc/command.h"
#include "json/record.h"

using pagora::providers::JsonValue;

namespace pagora::brainstorm {

void register_brainstorm_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    // The list names only the arguments the caller sends; the generation state in front is not
    // among them.
    registry.add(ipc::command("brainstorm_send_message", RunMode::task, {"messages", "extractedData", "onEvent"},
                              [](BrainstormGenerationState& state, std::vector<BrainstormMessageInput> messages,
                                 JsonValue extracted_data, ipc::Channel events) {
                                  run_brainstorm_turn(messages, extracted_data, events, state);
                              }));
    // Takes no arguments from the caller, only the same type of state that a turn runs with.
    registry.add(ipc::command("brainstorm_cancel", RunMode::task, {},
                              [](BrainstormGenerationState& state) { cancel_brainstorm(state); }));
    registry.add(ipc::command("generate_ai_summary", RunMode::task, {"projectId", "targetType", "targetId"},
                              [](std::string project_id, std::string target_type, std::string target_id) {
                                  return generate_ai_summary(project_id, target_type, target_id);
                              }));
}

}  // namespace pagora::brainstorm
