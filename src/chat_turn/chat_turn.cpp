#include "chat_turn/chat_turn.h"

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "bible/story_bible_text.h"
#include "chat/chat_store.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/kept_context.h"
#include "chat_turn/request_dump.h"
#include "chat_turn/turn_completion.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "settings/settings_file.h"
#include "tools/project_changes.h"

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

/// The turn's settings, client, working directory and tracer; the turn ends here, before any event,
/// when the settings or the working directory cannot be had.
void start_turn(ChatTurn& turn) {
    turn.settings = load_settings_for_command();
    turn.client = build_provider_client(turn.settings);
    turn.embedder = index::embedding_client_from_settings(turn.settings);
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

/// Tells the page, once, what the turn's executed writes changed, however the turn ends.
struct TellChanges {
    const ChatTurn& turn;
    ~TellChanges() { tools::tell_project_changed(turn.args.project_id, turn.loop.changed_parts); }
};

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

void project_context_phase(ChatTurn& turn) {
    const ChatTurnArgs& args = turn.args;
    if (args.project_id.empty() || args.group_id.empty()) return;
    try {
        SQLite::Database connection = open_existing_project_database(args.project_id);
        try {
            ProjectContext context =
                turn.working_dir ? project_context_for_turn(connection, project_layout(*turn.working_dir).database,
                                                            args.group_id, args.book_id)
                                 : build_project_context(connection, args.group_id, args.book_id);
            record_trace_step(turn.tracer, "project_context",
                              {{"has_concept", context.concepts.has_value()},
                               {"has_world", context.world.has_value()},
                               {"has_structure", context.structure.has_value()},
                               {"has_prompt", context.prompt.has_value()},
                               {"has_memory", context.memory.has_value()},
                               {"has_thread_context", context.thread_context.has_value()},
                               {"thread_context", context.thread_context.value_or("")}});
            turn.project_context = std::move(context);
        } catch (const std::exception& error) {
            log()->warn("Failed to load project context: {}", error.what());
        }
    } catch (const std::exception&) {
        // A database that does not open leaves the turn without a project context.
    }
    if (!turn.project_context) return;
    const Settings& settings = turn.settings;
    bool inject = (settings.provider_type == ProviderType::ollama && settings.ollama_inject_story_bible) ||
                  (settings.provider_type == ProviderType::open_ai && settings.openai_inject_story_bible) ||
                  (settings.provider_type == ProviderType::anthropic && settings.anthropic_inject_story_bible);
    if (!inject) return;
    best_effort("inject the story bible", [&] {
        SQLite::Database connection = open_existing_project_database(args.project_id);
        std::optional<std::string> bible =
            turn.working_dir ? story_bible_for_turn(connection, project_layout(*turn.working_dir).database)
                             : render_story_bible(connection, "full", std::nullopt);
        if (!bible) return;
        std::string block = "STORY BIBLE (auto-injected)\n\n" + *bible;
        std::optional<std::string>& structure = turn.project_context->structure;
        structure = structure ? *structure + "\n\n" + block : block;
        record_trace_step(turn.tracer, "story_bible_injected", {{"auto", true}});
    });
}

void prompt_phase(ChatTurn& turn) { assemble_prompt(turn); }

void process_chat_turn(ChatTurnArgs args, ipc::Channel events, ChatGenerationState& generation) {
    ChatTurn turn;
    turn.args = std::move(args);
    turn.events = std::move(events);
    turn.generation = &generation;
    TellChanges tell_changes{turn};
    start_turn(turn);

    static constexpr Phase before_answer[] = {route_phase,       project_context_phase, resolve_turn_scope,
                                              decide_retrieval,  summarise_history,     gather_canon_context,
                                              prompt_phase};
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
    if (turn.tool_definitions) {
        run_agent_loop(turn);
        complete_chat_turn(turn);
    } else {
        single_stream_phase(turn);
        complete_common_tail(turn);
    }
}

}  // namespace pagora::chat_turn
