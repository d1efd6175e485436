// History summarisation: older messages folded into the group's summary, thread context and memories.
#include <algorithm>

#include <SQLiteCpp/Transaction.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "chat/chat_store.h"
#include "chat/memory_store.h"
#include "chat/summaries.h"
#include "chat_turn/chat_turn.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "providers/provider_chat.h"
#include "text/utf8_text.h"

using pagora::base::best_effort;
using pagora::db::ChatMessage;
using pagora::db::ProjectMemory;
using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;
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

constexpr std::size_t minimum_new_messages = 5;
constexpr std::uint32_t memory_cap = 20;
constexpr std::size_t text_cut = 200;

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

/// A failure of the phase, carried to its failure rule.
struct SummaryFailure {
    std::string text;
};

struct SummarisationPlan {
    std::vector<ChatMessage> messages;
    std::vector<std::string> existing_memories;
    std::optional<std::string> previous_summary;
    std::int64_t total = 0;
};

std::string failure_text(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error)) return app->message();
    return error.what();
}

template <typename Step>
auto worded(const char* wording, Step step) {
    try {
        return step();
    } catch (const std::exception& error) {
        throw SummaryFailure{fmt::format(fmt::runtime(wording), failure_text(error))};
    }
}

std::optional<SummarisationPlan> plan_summary(const TurnSetup& setup) {
    const std::string& group_id = setup.args.group_id;
    SQLite::Database connection = worded("{}", [&] { return open_existing_project_database(setup.args.project_id); });
    SummarisationPlan plan;
    plan.total = worded("Failed to count messages: {}", [&] {
        SQLite::Statement count(connection,
                                "SELECT COUNT(*) FROM chat_messages WHERE group_id = ?1 AND role IN ('user', 'assistant')");
        count.bind(1, group_id);
        count.executeStep();
        return count.getColumn(0).getInt64();
    });
    if (plan.total <= static_cast<std::int64_t>(setup.settings.summarise_after)) return std::nullopt;
    std::vector<ChatMessage> kept = worded("Failed to load messages: {}", [&] {
        std::vector<ChatMessage> rows = chat::load_chat_history(connection, group_id);
        std::erase_if(rows, [](const ChatMessage& row) { return row.role != "user" && row.role != "assistant"; });
        return rows;
    });
    std::size_t window = setup.settings.conversation_window;
    if (kept.size() <= window) return std::nullopt;
    std::size_t older = kept.size() - window;
    plan.previous_summary =
        worded("Failed to load summary: {}", [&] { return chat::query_latest_chat_summary(connection, group_id); });
    std::size_t first = 0;
    if (plan.previous_summary) {
        // Start after the newest message the last run folded in; summaries that did not record it fall
        // back to their creation time.
        std::optional<std::string> through;
        best_effort("read where the summary reaches", [&] {
            through = chat::query_summarised_through(connection, group_id);
        });
        auto marked = through ? std::find_if(kept.begin(), kept.end(),
                                             [&](const ChatMessage& row) { return row.id == *through; })
                              : kept.end();
        if (marked != kept.end()) {
            first = static_cast<std::size_t>(marked - kept.begin()) + 1;
        } else {
            std::optional<std::string> time;
            best_effort("read the latest summary's time", [&] {
                time = chat::query_latest_summary_time(connection, group_id);
            });
            if (time) {
                while (first < older && !(kept[first].created_at > *time)) ++first;
            }
        }
        if (first >= older || older - first < minimum_new_messages) return std::nullopt;
    }
    plan.messages.assign(std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(first)),
                         std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(older)));
    try {
        for (ProjectMemory& memory : chat::list_project_memory_rows(connection)) {
            plan.existing_memories.push_back(std::move(memory.content));
        }
    } catch (const std::exception&) {
        plan.existing_memories.clear();
    }
    return plan;
}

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
        if (index) text += "\n\n";
        text += (message.role == "user" ? "Author: " : "Assistant: ") + message.content;
    }
    return text;
}

/// Within 200 bytes: after the last ". ", else before the last ";", else at 200.
std::string cut_memory(const std::string& content) {
    if (content.size() <= text_cut) return content;
    std::string_view part(content.data(), floor_boundary(content, text_cut));
    if (std::size_t stop = part.rfind(". "); stop != std::string_view::npos) return std::string(part.substr(0, stop + 1));
    if (std::size_t semicolon = part.rfind(';'); semicolon != std::string_view::npos) {
        return std::string(part.substr(0, semicolon));
    }
    return std::string(part);
}

void save_summary(const TurnSetup& setup, const chat::SummariserOutput& output, const std::string& through) {
    const std::string& group_id = setup.args.group_id;
    SQLite::Database connection =
        worded("Failed to save summary: {}", [&] { return open_existing_project_database(setup.args.project_id); });
    worded("Failed to save summary: {}", [&] {
        SQLite::Transaction transaction(connection);
        chat::save_chat_summary(connection, new_uuid(), group_id, output.summary);
        chat::save_summarised_through(connection, group_id, through);
        transaction.commit();
        return 0;
    });
    for (const std::string& line : output.thread_context) {
        best_effort("pin one line of thread context", [&] {
            SQLite::Statement insert(connection,
                                     "INSERT INTO chat_pinned_context (id, group_id, content) VALUES (?1, ?2, ?3)");
            insert.bind(1, new_uuid());
            insert.bind(2, group_id);
            insert.bind(3, line);
            insert.exec();
        });
    }
    best_effort("trim pinned context", [&] {
        chat::trim_pinned_context(connection, group_id);
    });
    std::uint32_t count = 0;
    try {
        count = chat::count_project_memories(connection);
    } catch (const std::exception&) {
        count = 0;
    }
    for (const chat::ExtractedMemory& entry : output.memories) {
        std::string content = cut_memory(entry.content);
        // A cut can leave nothing (a semicolon at the start); an empty memory is never stored.
        if (trim_unicode_white_space(content).empty()) continue;
        std::optional<std::string> similar;
        try {
            similar = chat::find_similar_memory(connection, content);
        } catch (const std::exception&) {
            continue;
        }
        if (similar) {
            best_effort("reword a similar project memory", [&] {
                chat::update_project_memory_row(connection, *similar, entry.category, content);
            });
            continue;
        }
        if (count >= memory_cap) break;
        best_effort("store a new project memory", [&] {
            chat::insert_project_memory(connection, new_uuid(), entry.category, content, group_id);
        });
    }
}

std::optional<std::string> stored_summary(const TurnSetup& setup) {
    try {
        SQLite::Database connection = open_existing_project_database(setup.args.project_id);
        return chat::load_latest_chat_summary(connection, setup.args.group_id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> summarise_history(const TurnSetup& setup, Tracer& tracer) {
    if (setup.args.project_id.empty() || setup.args.group_id.empty()) return std::nullopt;
    try {
        std::optional<SummarisationPlan> plan = plan_summary(setup);
        if (!plan) return stored_summary(setup);
        record_trace_step(tracer, "summarisation_started",
                          {{"total_messages", plan->total},
                           {"new_messages_to_summarise", plan->messages.size()},
                           {"incremental", plan->previous_summary.has_value()}});
        ProviderRequest request;
        request.messages = {new_provider_message(ProviderRole::system, summariser_prompt),
                            new_provider_message(ProviderRole::user, summariser_user_text(*plan))};
        request.model = setup.settings.summarise_model;
        request.keep_alive.emplace("0");
        request.max_tokens = 1024;
        request.num_ctx = 8192;
        request.temperature = 0.1f;
        request.think = false;
        request.cancel = setup.cancel;
        ProviderResponse reply;
        try {
            reply = provider_chat(setup.client, std::move(request));
        } catch (const ProviderError& error) {
            throw SummaryFailure{"Summarisation failed: " + error.display()};
        }
        chat::SummariserOutput output = chat::parse_summariser_output(trim_unicode_white_space(reply.content));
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
        log()->warn("Summarisation failed, continuing without: {}", failure.text);
        record_trace_step(tracer, "summarisation_error", {{"error", failure.text}});
        return stored_summary(setup);
    }
}

}  // namespace pagora::chat_turn
