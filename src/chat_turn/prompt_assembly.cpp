/*
 * Turns the results of the earlier steps of a turn into the message list for the model: system
 * prompt, history, then the user's message. assemble_prompt settles the tools first, because the
 * tool text, the action text and the canon warning depend on whether there are any. It then joins
 * the prompt sections, drops old history when the total is too large, and reports usage and
 * traces. A request dump, if asked for, comes last, when messages and tools are complete.
 */
#include <fmt/format.h>

#include "base/logging.h"
#include "chat/chat_store.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/prompt_parts.h"
#include "chat_turn/prompt_texts.h"
#include "chat_turn/prompt_traces.h"
#include "chat_turn/request_dump.h"
#include "database/connection.h"
#include "text/utf8_text.h"

using pagora::db::open_existing_project_database;
using pagora::providers::ProviderMessage;
using pagora::providers::ProviderRole;
using pagora::providers::ToolDefinition;
using pagora::providers::new_provider_message;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::text::to_lower_unicode;

namespace pagora::chat_turn {

namespace {

// In bytes of message content, as size() counts them; tool definitions are not included.
constexpr std::size_t size_budget = 128000;
// Also in bytes: a message of 79 can be wrapped as a confirmation, one of 80 cannot.
constexpr std::size_t confirmation_limit = 80;
constexpr std::string_view prompt_joint = "\n\n---\n\n";

auto log() { return logging::target("app_lib::engine::generator"); }

bool non_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

const char* voice_text(Tone tone) {
    switch (tone) {
    case Tone::analytical: return analytical_voice_text;
    case Tone::canon_edit: return canon_editor_voice_text;
    case Tone::canonical: return narrative_voice_text;
    case Tone::conversational: return conversational_voice_text;
    }
    // Reached only by a value outside the enumerators; the switch has no default, which lets
    // compilers warn when a tone is added.
    return conversational_voice_text;
}

}  // namespace

PromptResult assemble_prompt(const TurnSetup& setup, const RouteResult& route,
                             const std::optional<ProjectContext>& project_context, const RetrievalResult& retrieval,
                             const std::optional<std::string>& conversation_summary, const CanonResult& canon,
                             Tracer& tracer) {
    const Settings& settings = setup.settings;
    const ChatTurnArgs& args = setup.args;
    const RouterDecision& decision = route.decision;
    PromptResult result;

    // Step 1: the history window.
    std::vector<ProviderMessage> prepared_history =
        prepare_history(args.history, settings.conversation_window, conversation_summary.has_value(), tracer);

    // Step 2: the tools.
    std::vector<ToolDefinition> tools;
    if (!args.project_id.empty()) {
        tools = offered_tools(settings, project_context && non_empty(project_context->structure));
    }

    // Step 3: the rewrite flag and the message as the model sees it.
    std::string lowered = to_lower_unicode(args.message);
    // Needs the selection marker, matched in its exact case in the original message, plus either
    // the router's task type or one of two words in any case. "[SELECTED TEXT] Simplify this"
    // passes whatever the router chose.
    bool rewrite = args.message.find("[SELECTED TEXT") != std::string::npos &&
                   (decision.task_type == TaskType::rewrite || lowered.find("simplify") != std::string::npos ||
                    lowered.find("rewrite") != std::string::npos);
    if (rewrite && !tools.empty()) remove_prose_tools(tools);
    // Read after remove_prose_tools, which can shorten the list, and before the move below, after
    // which tools no longer tells.
    bool has_tools = !tools.empty();
    result.tools = has_tools ? std::optional(std::move(tools)) : std::nullopt;
    std::string model_message;
    // All four must hold for the message to be wrapped in confirmation_text: a canon edit, a write
    // action, a short message and some router context. Otherwise it goes out as typed.
    if (decision.task_type == TaskType::canon_edit && decision.write_action &&
        args.message.size() < confirmation_limit && non_empty(route.router_context)) {
        // The message is an argument and not part of the format string, so braces in it stay plain
        // text.
        model_message = fmt::format(fmt::runtime(confirmation_text), args.message);
    } else {
        model_message = args.message;
    }

    // Step 4: the system prompt.
    auto section = [&](const std::optional<std::string> ProjectContext::*member) -> const std::optional<std::string>& {
        // The lambda returns a reference, so the missing case needs an object that outlives the
        // call; a static serves, and no section text is copied.
        static const std::optional<std::string> none;
        return project_context ? (*project_context).*member : none;
    };
    std::vector<std::string> sections;
    sections.push_back(std::string("YOUR ROLE:\n") + persona_text);
    if (has_tools) sections.emplace_back(tools_text);
    // Skips absent and empty texts, so no heading stands without a body.
    auto add = [&](const std::optional<std::string>& text, const char* heading) {
        if (non_empty(text)) sections.push_back(heading + *text);
    };
    add(section(&ProjectContext::concepts), "BOOK CONTEXT:\n");
    add(section(&ProjectContext::world),
        "WORLD BUILDING INDEX (the project's world-building entries by category — use the read_world_building tool to "
        "get full content when needed):\n");
    add(section(&ProjectContext::structure),
        "BOOK STRUCTURE (compact table of contents — chapter titles with one-line summaries for the active book, titles "
        "only for other books. For full chapter synopses or scene-level detail, use the read_outline tool):\n");
    add(section(&ProjectContext::prompt), "PROJECT CONTEXT:\n");
    add(section(&ProjectContext::memory),
        "PROJECT MEMORY (preferences and decisions from past conversations — apply these naturally without "
        "over-emphasising them):\n");
    add(section(&ProjectContext::author_notes),
        "AUTHOR NOTES (the author's rough ideas, brainstorming, and working thoughts — these are NOT settled canon but "
        "provide insight into the author's intent and direction):\n");
    // Above the marker stand the persona, the tool text and the project's sections; below it those
    // that depend on routing, mentions, the thread and the editor location. Put a new section on
    // the side that matches.
    sections.emplace_back("---DYNAMIC---");
    sections.emplace_back(voice_text(decision.tone));
    // The rewrite text wins over the action text even when the router chose a write action.
    if (rewrite) {
        sections.emplace_back(selected_text_rewrite_text);
    } else if (has_tools && decision.write_action) {
        sections.emplace_back(action_text);
    }
    if (non_empty(canon.canon_context)) {
        std::string canon_section =
            "CANON CONTEXT (@mentioned characters, locations, items, and events — this is the AUTHORITATIVE source for "
            "anything @mentioned. Use this information directly when responding about these entities. Do not re-read "
            "them with tools — you already have what you need.):\n" +
            *canon.canon_context;
        // The warning is about a tool call, so it is left out when the model has no tools.
        if (has_tools && !canon.mention_names.empty()) {
            std::string names;
            for (const std::string& name : canon.mention_names) names += (names.empty() ? "" : ", ") + name;
            canon_section += fmt::format(
                "\n\nIMPORTANT: Do NOT call read_entity for: {}. Their profiles are above — use them directly.", names);
        }
        sections.push_back(std::move(canon_section));
    }
    add(section(&ProjectContext::thread_context),
        "THREAD CONTEXT (key facts specific to this conversation — use these to maintain continuity):\n");
    add(canon.page_context,
        "CURRENT EDITOR LOCATION (the user is currently viewing this part of the book — when they say \"this scene\", "
        "\"this chapter\", \"here\", etc., they mean this):\n");
    std::string system_prompt;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        if (index) system_prompt += prompt_joint;
        system_prompt += sections[index];
    }
    // Appended after the joined sections with a blank line in place of the joint, so it closes the
    // system prompt.
    if (non_empty(conversation_summary)) {
        system_prompt += "\n\nCONVERSATION SUMMARY (earlier context):\n" + *conversation_summary;
    }

    // Step 5: the user message.
    const std::string user_content = retrieval.passages.empty()
                                         ? model_message
                                         : std::string(reference_text) + retrieval.passages +
                                               "\n\n---\n[END OF REFERENCE MATERIAL]\n\n" + model_message;

    // Step 6: the size guard.
    std::size_t history_count = prepared_history.size();
    std::size_t total = system_prompt.size() + user_content.size();
    for (const ProviderMessage& message : prepared_history) total += message.content.size();
    std::size_t dropped = 0;
    if (history_count >= 3 && total > size_budget) {
        std::size_t before = total;
        // The last two history messages, the system prompt and the user message are never dropped,
        // so the total may stay above the budget. With five messages, the first two of 10000 and
        // 5000 bytes, a total of 140000 falls to 130000, then to 125000, and the loop stops with
        // two dropped.
        while (total > size_budget && dropped < history_count - 2) {
            total -= prepared_history[dropped].content.size();
            ++dropped;
        }
        log()->warn("Size guard: dropped {} oldest history messages to fit budget ({} chars → {} chars)", dropped,
                    before, total);
        record_trace_step(tracer, "size_guard_trimmed",
                          {{"dropped", dropped}, {"remaining_history", history_count - dropped}, {"total_chars", total}});
    }

    // Step 7: the messages, the traces and the reports.
    std::vector<ProviderMessage>& messages = result.messages;
    messages.push_back(new_provider_message(ProviderRole::system, system_prompt));
    // Dropped messages are skipped here and not erased, so prepared_history keeps its full length.
    messages.insert(messages.end(), prepared_history.begin() + static_cast<std::ptrdiff_t>(dropped),
                    prepared_history.end());
    messages.push_back(new_provider_message(ProviderRole::user, user_content));
    trace_generation_prepared(tracer, settings, decision, retrieval, history_count - dropped, canon, has_tools);
    trace_final_prompt(tracer, system_prompt, prepared_history, user_content, messages.size());
    std::uint64_t used = 0;
    for (const ProviderMessage& message : messages) used += message.content.size();
    // For reporting only; the size guard above uses size_budget for every provider. The cast comes
    // before the multiplication so that it is done in 64 bits: 8192 gives 32768.
    std::uint64_t budget = settings.provider_type == ProviderType::ollama
                               ? static_cast<std::uint64_t>(settings.ollama_num_ctx) * 4
                               : size_budget;
    send_chat_event(setup.events, ChatStreamEvent::context_usage(used, budget, history_count));

    if (settings.debug_dump_requests && !args.project_id.empty()) {
        // When no group name comes back, the id serves as the label.
        std::string label = chat::get_chat_group_name(
                                [&] { return open_existing_project_database(args.project_id); }, args.group_id)
                                .value_or(args.group_id);
        // answer_request is given the result itself, so messages and tools must be set by now.
        result.dump_folder = write_request_dump(setup.working_dir, label, provider_label(settings.provider_type),
                                                answer_request(settings, result));
    }
    return result;
}

}  // namespace pagora::chat_turn
