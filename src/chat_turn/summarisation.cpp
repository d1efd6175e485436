// History summarisation: older messages folded into the group's summary, thread context and memories.
#include "base/logging.h"
#include "chat/summaries.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/summary_rows.h"
#include "providers/provider_chat.h"
#include "text/utf8_text.h"

using pagora::db::ChatMessage;
using pagora::providers::ProviderError;
using pagora::providers::ProviderRequest;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::new_provider_message;
using pagora::providers::provider_chat;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

// The most bytes of a summary that its trace step previews; the summary itself is stored and
// returned whole.
constexpr std::size_t text_cut = 200;

// The headings this text refers to, such as PREVIOUS SUMMARY and EXISTING PROJECT MEMORIES, are
// written by summariser_user_text, so the two must change together. The 200-character limit on a
// memory is only a request to the model; save_summary enforces its own limit in bytes by cutting.
constexpr const char* summariser_prompt =
    "You are summarising a conversation between an author and their writing assistant.\n\nYou have TWO tasks. Output "
    "them in clearly labelled sections.\n\n## SUMMARY\n\nYou will receive a PREVIOUS SUMMARY (if one exists) and NEW "
    "MESSAGES. Merge them into a single updated summary.\n\nThe summary should capture:\n- Key topics and chapters "
    "discussed\n- Decisions made or ideas agreed upon\n- Important context the author shared about their intent\n- Any "
    "unresolved questions or threads\n\nIMPORTANT LENGTH RULE: Keep the summary to 2-3 short paragraphs, maximum 250 "
    "words. If the previous summary is already long, condense it — older details that are less relevant to the "
    "current direction can be dropped. The summary should stay roughly the same length over time, not grow "
    "indefinitely. Prioritise recent decisions and active threads over older resolved ones.\n\nWrite in third person "
    "(\"The author discussed...\"). Be factual, not interpretive.\n\n## THREAD_CONTEXT\n\nExtract 0-3 key facts from "
    "this conversation that are essential context for the ONGOING thread. These should be specific to what is being "
    "worked on in this conversation, NOT universal rules.\n\nGood examples: \"Working on chapter 5's climax scene\", "
    "\"Trying a non-linear structure for the flashback\", \"Discussing whether to kill off Marcus\"\nBad examples: "
    "writing preferences, style rules, or anything universal (those are handled elsewhere)\n\nFormat each on its own "
    "line, prefixed with \"- \". If nothing qualifies, write \"NONE\".\n\n## PROJECT_MEMORIES\n\nExtract 0-1 "
    "project-wide decisions, rules, or preferences that emerged from the CONVERSATION (not from a single user "
    "message) and should persist across ALL future conversations.\n\nIMPORTANT: If EXISTING PROJECT MEMORIES are "
    "listed above, do NOT extract anything that is already covered — even if phrased differently. Only extract "
    "genuinely NEW decisions or facts.\n\nGood examples: \"The author decided the magic system uses willpower as "
    "fuel\", \"Agreed to use present tense for all flashback scenes\"\nBad examples: anything that was only discussed "
    "but not decided, one-time instructions, story content that belongs in the manuscript, anything similar to an "
    "existing memory\n\nKeep each memory to a single concise sentence (under 200 characters).\n\nFormat: \"- "
    "[category] content\" where category is one of: decision, definition, constraint, note.\nIf nothing qualifies, "
    "write \"NONE\".";

// The previous summary and the existing memories are left out with their headings when there are
// none, so the model is never shown an empty section. The memories come before the messages
// because the prompt speaks of them as listed above.
std::string summariser_user_text(const SummarisationPlan& plan) {
    std::string text;
    if (plan.previous_summary) text += "PREVIOUS SUMMARY:\n" + *plan.previous_summary + "\n\n";
    if (!plan.existing_memories.empty()) {
        text += "EXISTING PROJECT MEMORIES (do NOT repeat these):\n";
        for (const std::string& memory : plan.existing_memories) text += "- " + memory + "\n";
        text += "\n";
    }
    text += "NEW MESSAGES TO INCORPORATE:\n";
    for (std::size_t index = 0; index < plan.messages.size(); ++index) {
        const ChatMessage& message = plan.messages[index];
        // A blank line goes between messages but not before the first: a user's "Hi" and the
        // answer "Hello" become "Author: Hi", an empty line and "Assistant: Hello".
        if (index) text += "\n\n";
        // Any role other than user is labelled Assistant, which holds because plan_summary keeps
        // only user and assistant rows.
        text += (message.role == "user" ? "Author: " : "Assistant: ") + message.content;
    }
    return text;
}

}  // namespace

// Plans the run, asks the model, parses its answer, saves it and returns the new summary. With no
// project or group there is nothing to look up, so the result is empty. When no run is due, or
// when a step fails with SummaryFailure, the summary already stored is returned instead, so the
// turn can go on; other exceptions pass to the caller.
std::optional<std::string> summarise_history(const TurnSetup& setup, Tracer& tracer) {
    if (setup.args.project_id.empty() || setup.args.group_id.empty()) return std::nullopt;
    try {
        std::optional<SummarisationPlan> plan = plan_summary(setup);
        // No plan means too little has gathered since the last run, not a failure, so the stored
        // summary is still used and no trace step is recorded.
        if (!plan) return stored_summary(setup);
        record_trace_step(tracer, "summarisation_started",
                          {{"total_messages", plan->total},
                           {"new_messages_to_summarise", plan->messages.size()},
                           {"incremental", plan->previous_summary.has_value()}});
        ProviderRequest request;
        request.messages = {new_provider_message(ProviderRole::system, summariser_prompt),
                            new_provider_message(ProviderRole::user, summariser_user_text(*plan))};
        request.model = setup.settings.summarise_model;
        // For Ollama, a keep-alive of 0 unloads the model as soon as it has answered, which frees
        // its memory for the model that writes the reply.
        request.keep_alive.emplace("0");
        request.max_tokens = 1024;
        request.num_ctx = 8192;
        // A low temperature keeps the wording close to the likeliest, which suits a factual
        // summary in fixed sections.
        request.temperature = 0.1f;
        request.think = false;
        // The turn's own cancel handle is passed on, so a stop can reach this request as well as
        // the answer's.
        request.cancel = setup.cancel;
        ProviderResponse reply;
        try {
            reply = provider_chat(setup.client, std::move(request));
        } catch (const ProviderError& error) {
            // The outer handler takes only SummaryFailure, so a provider error left as it is would
            // end the turn instead of falling back to the stored summary.
            throw SummaryFailure{"Summarisation failed: " + error.display()};
        }
        chat::SummariserOutput output = chat::parse_summariser_output(trim_unicode_white_space(reply.content));
        // The id of the last folded message marks where the next run starts. Calling back() is
        // valid because plan_summary never returns a plan without messages. Saving comes before
        // the completion step, so a failed save is traced as an error only.
        save_summary(setup, output, plan->messages.back().id);
        const std::string& summary = output.summary;
        record_trace_step(tracer, "summarisation_complete",
                          {{"summary_length", summary.size()},
                           {"preview", summary.size() <= text_cut
                                           ? summary
                                           : summary.substr(0, floor_boundary(summary, text_cut)) + "..."},
                           {"thread_context_extracted", output.thread_context.size()},
                           {"project_memories_extracted", output.memories.size()}});
        return summary;
    } catch (const SummaryFailure& failure) {
        // This also covers a save that failed: the model's new summary is then dropped and the
        // stored one is used.
        log()->warn("Summarisation failed, continuing without: {}", failure.text);
        record_trace_step(tracer, "summarisation_error", {{"error", failure.text}});
        return stored_summary(setup);
    }
}

}  // namespace pagora::chat_turn
