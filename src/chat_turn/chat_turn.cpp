/*
 * Runs a chat turn from its arguments to its reply: set-up, the phases of before_answer in order,
 * one of two ways of answering, and a common tail. The results gather in a single ChatTurn local
 * to process_chat_turn, where each phase finds what the earlier ones stored. Cancelling is checked
 * between phases, and a turn cancelled before its answer goes straight to the tail with an empty
 * reply. Exceptions are not caught here; they pass to the caller after the local objects are
 * destroyed.
 */
#include "chat_turn/chat_turn.h"

#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/turn_completion.h"
#include "database/project_layout.h"
#include "settings/settings_file.h"
#include "tools/project_changes.h"

using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::providers::ProviderRequest;
using pagora::providers::build_provider_client;
using pagora::providers::nearest_float;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::load_settings_for_command;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

/// The turn's settings, client, working directory and tracer; the turn ends here, before any event, when the
/// settings or the working directory cannot be had.
void start_turn(TurnSetup& setup, Tracer& tracer) {
    // The settings must come first, because both the client and the embedder are built from them.
    setup.settings = load_settings_for_command();
    setup.client = build_provider_client(setup.settings);
    setup.embedder = index::embedding_client_from_settings(setup.settings);
    // Without a project id both paths stay absent, which is how later steps can tell that there is
    // no project folder.
    if (!setup.args.project_id.empty()) {
        setup.working_dir = project_dir(setup.args.project_id);
        setup.vectors_dir = project_layout(*setup.working_dir).vectors;
    }
    tracer = Tracer{};
    // Installed now, so that Stop reaches every phase of this turn.
    setup.cancel = install_cancel_flag(*setup.generation);
    send_chat_event(setup.events, ChatStreamEvent::status("Analysing message..."));
}

/// One phase before the answer: it reads the results before it and stores its own.
using Phase = void (*)(ChatTurn&);

// The order of the entries is the order of the calls, and it matters: scope reads the route,
// retrieval reads route and scope, and the prompt reads nearly everything before it. A new phase
// belongs after those whose results it uses. The lambdas must not capture, or they would not
// convert to the function pointer type.
constexpr Phase before_answer[] = {
    [](ChatTurn& turn) { turn.route = route_phase(turn.setup, turn.tracer); },
    [](ChatTurn& turn) { turn.project_context = project_context_phase(turn.setup, turn.tracer); },
    [](ChatTurn& turn) { turn.scope = resolve_turn_scope(turn.setup, turn.route, turn.tracer); },
    [](ChatTurn& turn) { turn.retrieval = decide_retrieval(turn.setup, turn.route, turn.scope, turn.tracer); },
    [](ChatTurn& turn) { turn.conversation_summary = summarise_history(turn.setup, turn.tracer); },
    [](ChatTurn& turn) { turn.canon = gather_canon_context(turn.setup, turn.route, turn.tracer); },
    [](ChatTurn& turn) {
        turn.prompt = assemble_prompt(turn.setup, turn.route, turn.project_context, turn.retrieval,
                                      turn.conversation_summary, turn.canon, turn.tracer);
    },
};

/// Tells the page, once, what the turn's executed writes changed, however the turn ends.
struct TellChanges {
    // A reference, so the destructor sees the changes recorded by the end of the turn and not
    // those at construction.
    const ChatTurn& turn;
    ~TellChanges() { tools::tell_project_changed(turn.setup.args.project_id, turn.loop.changed_parts); }
};

}  // namespace

ProviderRequest answer_request(const Settings& settings, const PromptResult& prompt) {
    ProviderRequest request;
    request.messages = prompt.messages;
    request.model = settings.generation_model;
    request.tools = prompt.tools;
    request.temperature = nearest_float(settings.generation_temperature);
    // These two options are filled in only for Ollama; for other providers they keep the request's
    // defaults.
    if (settings.provider_type == ProviderType::ollama) {
        request.num_ctx = settings.ollama_num_ctx;
        request.keep_alive = settings.ollama_keep_alive;
    }
    return request;
}

void process_chat_turn(ChatTurnArgs args, ipc::Channel events, ChatGenerationState& generation) {
    ChatTurn turn;
    turn.setup.args = std::move(args);
    turn.setup.events = std::move(events);
    turn.setup.generation = &generation;
    // Declared after turn so that it is destroyed before it, while the data it refers to still
    // exists, and before start_turn so that it also runs when the set-up throws.
    TellChanges tell_changes{turn};
    start_turn(turn.setup, turn.tracer);

    for (Phase phase : before_answer) {
        // A phase that has begun is not interrupted from here; the flag is looked at again before
        // the next one. Phases left out leave their results at the defaults.
        if (turn.setup.cancelled()) break;
        phase(turn);
    }
    // Taken after the phases, so the time handed to the tail does not include preparing the
    // prompt.
    turn.answer_started_at = std::chrono::steady_clock::now();
    if (turn.setup.cancelled()) {
        log()->info("Generation cancelled before the answer");
    } else if (turn.prompt.tools) {
        // The test above is whether tools is present, not whether it has entries: an empty list
        // still takes the agent loop. The loop's state is then turned into the reply by
        // complete_chat_turn.
        run_agent_loop(turn.setup, turn.scope, turn.prompt, turn.tracer, turn.loop);
        turn.reply = complete_chat_turn(turn.setup, turn.route, turn.loop, turn.tracer);
    } else {
        turn.reply = single_stream_phase(turn.setup, turn.prompt, turn.tracer);
    }
    // Shared by all three branches, including the cancelled one, whose reply and possibly dump
    // folder are still empty.
    complete_common_tail(turn.setup, turn.prompt.dump_folder, turn.answer_started_at, turn.reply);
}

}  // namespace pagora::chat_turn
