/*
 * Binds two command names to handlers, so that a call by name ends in process_chat_turn or
 * cancel_generation, each given a ChatGenerationState by reference.
 */
#include "chat_turn/chat_turn_commands.h"

#include "chat_turn/chat_turn.h"
#include "ipc/command.h"

namespace pagora::chat_turn {

void register_chat_turn_commands(ipc::Registry& registry) {
    // The nine names stand in the order of the lambda's parameters after generation, which has no
    // name here.
    registry.add(ipc::command(
        "chat_send_message", ipc::RunMode::task,
        {"projectId", "groupId", "message", "history", "bookId", "sceneId", "mentions", "activePage", "onEvent"},
        [](ChatGenerationState& generation, std::string project_id, std::string group_id, std::string message,
           std::vector<MessageInput> history, std::optional<std::string> book_id, std::optional<std::string> scene_id,
           std::optional<std::vector<std::string>> mentions, std::optional<std::string> active_page,
           ipc::Channel on_event) {
            // Filled by position: the three leading strings share a type, so swapping two of them
            // would still compile.
            ChatTurnArgs args{std::move(project_id), std::move(group_id), std::move(message), std::move(history),
                              std::move(book_id),    std::move(scene_id), std::move(mentions), std::move(active_page)};
            process_chat_turn(std::move(args), std::move(on_event), generation);
        }));
    registry.add(ipc::command("chat_cancel_generation", ipc::RunMode::task, {},
                              [](ChatGenerationState& generation) { cancel_generation(generation); }));
}

}  // namespace pagora::chat_turn
