#include "chat_turn/chat_turn.h"

#include "base/app_error.h"
#include "base/logging.h"
#include "chat/chat_store.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/prompt_texts.h"
#include "chat_turn/request_dump.h"
#include "chat_turn/turn_completion.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "settings/settings_file.h"

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

ProviderMessage history_message(const MessageInput& item) {
    if (item.role == "assistant") return new_provider_message(ProviderRole::assistant, item.content);
    if (item.role == "system") return new_provider_message(ProviderRole::system, item.content);
    return new_provider_message(ProviderRole::user, item.content);
}

/// The turn's settings, client, working directory and tracer; the turn ends here, before any event,
/// when the settings or the working directory cannot be had.
void start_turn(ChatTurn& turn) {
    try {
        turn.settings = load_ai_settings();
    } catch (const AppError& error) {
        throw AppError::invalid("Settings error: " + error.detail());
    } catch (const std::exception& error) {
        throw AppError::invalid(std::string("Settings error: ") + error.what());
    }
    turn.client = build_provider_client(turn.settings);
    if (!turn.args.project_id.empty()) {
        turn.working_dir = project_dir(turn.args.project_id);
        turn.vectors_dir = project_layout(*turn.working_dir).vectors;
    }
    turn.tracer = Tracer{};
    if (turn.args.mentions) turn.mentions = *turn.args.mentions;
    // Installed now, so that Stop reaches every phase of this turn.
    turn.cancel = install_cancel_flag(*turn.generation);
    send_chat_event(turn.events, ChatStreamEvent::status("Analysing message..."));
}

using Phase = void (*)(ChatTurn&);

}  // namespace

ProviderRequest answer_request(const ChatTurn& turn) {
    ProviderRequest request;
    request.messages = turn.turn_messages;
    request.model = turn.settings.generation_model;
    request.tools = turn.tool_definitions;
    request.temperature = nearest_float(turn.settings.generation_temperature);
    if (turn.settings.provider_type == ProviderType::ollama) {
        request.num_ctx = turn.settings.ollama_num_ctx;
        request.keep_alive = turn.settings.ollama_keep_alive;
    }
    return request;
}

void route_phase(ChatTurn& turn) {
    // Without a router the fallback decision stands.
    turn.decision = RouterDecision{};
    send_chat_event(turn.events, ChatStreamEvent::route(serialize_router_decision(turn.decision)));
}

void project_context_phase(ChatTurn&) {}

void prompt_phase(ChatTurn& turn) {
    turn.system_prompt = std::string("YOUR ROLE:\n") + persona_text;
    turn.turn_messages.clear();
    turn.turn_messages.push_back(new_provider_message(ProviderRole::system, turn.system_prompt));
    for (const MessageInput& item : turn.args.history) turn.turn_messages.push_back(history_message(item));
    turn.turn_messages.push_back(new_provider_message(ProviderRole::user, turn.args.message));
    turn.tool_definitions.reset();

    if (turn.settings.debug_dump_requests && !turn.args.project_id.empty()) {
        std::string label = chat::get_chat_group_name(
                                [&] { return open_existing_project_database(turn.args.project_id); }, turn.args.group_id)
                                .value_or(turn.args.group_id);
        turn.dump_folder =
            write_request_dump(turn.working_dir, label, provider_label(turn.settings.provider_type), answer_request(turn));
    }
}

void process_chat_turn(ChatTurnArgs args, ipc::Channel events, ChatGenerationState& generation) {
    ChatTurn turn;
    turn.args = std::move(args);
    turn.events = std::move(events);
    turn.generation = &generation;
    start_turn(turn);

    static constexpr Phase before_answer[] = {route_phase, project_context_phase, prompt_phase};
    for (Phase phase : before_answer) {
        if (turn.cancelled()) break;
        phase(turn);
    }
    turn.loop_started_at = std::chrono::steady_clock::now();
    if (turn.cancelled()) {
        log()->info("Generation cancelled before the answer");
        complete_common_tail(turn);
        return;
    }
    single_stream_phase(turn);
    complete_common_tail(turn);
}

}  // namespace pagora::chat_turn
