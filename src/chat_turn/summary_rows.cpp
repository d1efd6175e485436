// The rows of history summarisation: what a run folds in, read from the group, and what it leaves,
// written back.
#include "chat_turn/summary_rows.h"

#include <algorithm>

#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "chat/chat_store.h"
#include "chat/memory_store.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "text/utf8_text.h"

using pagora::base::best_effort;
using pagora::db::ChatMessage;
using pagora::db::ProjectMemory;
using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

// Holds only once a summary exists. A first run may fold in fewer, even a single message.
constexpr std::size_t minimum_new_messages = 5;
constexpr std::uint32_t memory_cap = 20;
constexpr std::size_t text_cut = 200;

// An AppError gives its own message; other exceptions give their what() text.
std::string failure_text(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error)) return app->message();
    return error.what();
}

// Runs the step and hands back its value, turning a standard exception into a SummaryFailure whose
// text fills the {} of the wording. A wording of just "{}" passes the message on unchanged. The
// wording arrives as a parameter, so it is marked as a runtime format, since fmt otherwise checks
// formats while compiling.
template <typename Step>
auto worded(const char* wording, Step step) {
    try {
        return step();
    } catch (const std::exception& error) {
        throw SummaryFailure{fmt::format(fmt::runtime(wording), failure_text(error))};
    }
}

/// Within 200 bytes: after the last ". ", else before the last ";", else at 200.
std::string cut_memory(const std::string& content) {
    if (content.size() <= text_cut) return content;
    std::string_view part(content.data(), floor_boundary(content, text_cut));
    // The full stop is kept and its space dropped: a last ". " at byte 120 leaves 121 bytes. It
    // wins even over a later semicolon, so ". " at 40 and ";" at 180 leave 41 bytes.
    if (std::size_t stop = part.rfind(". "); stop != std::string_view::npos) return std::string(part.substr(0, stop + 1));
    if (std::size_t semicolon = part.rfind(';'); semicolon != std::string_view::npos) {
        return std::string(part.substr(0, semicolon));
    }
    return std::string(part);
}

}  // namespace

// A run is due only when the total exceeds summarise_after, more messages exist than the window
// holds and, once there is a summary, at least five older ones are new. With a limit of 20, a
// window of 10 and 30 messages, 20 are older; if the last run reached the 12th, indices 12 to 19
// are folded in, which is 8 messages.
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
    // Counting first spares loading the whole history on turns that are below the limit. A total
    // equal to the limit is not yet enough.
    if (plan.total <= static_cast<std::int64_t>(setup.settings.summarise_after)) return std::nullopt;
    std::vector<ChatMessage> kept = worded("Failed to load messages: {}", [&] {
        std::vector<ChatMessage> rows = chat::load_chat_history(connection, group_id);
        // Other roles are removed so that the window is measured over the same kinds of row as the
        // count above.
        std::erase_if(rows, [](const ChatMessage& row) { return row.role != "user" && row.role != "assistant"; });
        return rows;
    });
    std::size_t window = setup.settings.conversation_window;
    if (kept.size() <= window) return std::nullopt;
    // The newest messages, as many as the window holds, stay out of the summary. This relies on
    // the history being loaded oldest first.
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
        // A marked message that is no longer among the rows is treated like a missing mark, and
        // the summary's time decides instead.
        if (marked != kept.end()) {
            first = static_cast<std::size_t>(marked - kept.begin()) + 1;
        } else {
            std::optional<std::string> time;
            best_effort("read the latest summary's time", [&] {
                time = chat::query_latest_summary_time(connection, group_id);
            });
            // Messages as old as the summary count as already folded in. Without a time, first
            // stays 0 and all the older messages are folded in again.
            if (time) {
                while (first < older && !(kept[first].created_at > *time)) ++first;
            }
        }
        // The mark can lie inside the window, for instance after the window setting grew. The
        // comparison must come before the subtraction, because unsigned 10 - 12 would wrap to a
        // huge number and pass the minimum.
        if (first >= older || older - first < minimum_new_messages) return std::nullopt;
    }
    // Takes the half-open range from first up to older. The messages are moved out, so kept must
    // not be read after this.
    plan.messages.assign(std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(first)),
                         std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(older)));
    try {
        for (ProjectMemory& memory : chat::list_project_memory_rows(connection)) {
            plan.existing_memories.push_back(std::move(memory.content));
        }
    } catch (const std::exception&) {
        // The memories only help the model avoid repeats, so a failed read does not stop the run;
        // a partly read list is emptied.
        plan.existing_memories.clear();
    }
    return plan;
}

void save_summary(const TurnSetup& setup, const chat::SummariserOutput& output, const std::string& through) {
    const std::string& group_id = setup.args.group_id;
    SQLite::Database connection =
        worded("Failed to save summary: {}", [&] { return open_existing_project_database(setup.args.project_id); });
    // The summary and its mark are committed together, because a new summary beside an old mark
    // would make the next run fold the same messages in again. An exception before the commit
    // rolls both back and ends the save before any context or memory is written.
    worded("Failed to save summary: {}", [&] {
        SQLite::Transaction transaction(connection);
        chat::save_chat_summary(connection, new_uuid(), group_id, output.summary);
        chat::save_summarised_through(connection, group_id, through);
        transaction.commit();
        return 0;
    });
    for (const std::string& line : output.thread_context) {
        // Each line has its own guard, so one failed insert does not keep the others out.
        best_effort("pin one line of thread context", [&] {
            SQLite::Statement insert(connection,
                                     "INSERT INTO chat_pinned_context (id, group_id, content) VALUES (?1, ?2, ?3)");
            insert.bind(1, new_uuid());
            insert.bind(2, group_id);
            insert.bind(3, line);
            insert.exec();
        });
    }
    // Trimming comes after the inserts so that the new lines are counted too.
    best_effort("trim pinned context", [&] {
        chat::trim_pinned_context(connection, group_id);
    });
    std::uint32_t count = 0;
    try {
        count = chat::count_project_memories(connection);
    } catch (const std::exception&) {
        // A count that cannot be read is taken as 0, so it does not keep new memories from being
        // stored.
        count = 0;
    }
    for (const chat::ExtractedMemory& entry : output.memories) {
        std::string content = cut_memory(entry.content);
        // A cut can leave nothing (a semicolon at the start); an empty memory is never stored.
        if (trim_unicode_white_space(content).empty()) continue;
        std::optional<std::string> similar;
        try {
            // The cut text is compared, since that is what would be stored. If the lookup fails,
            // the entry is skipped rather than risk a duplicate.
            similar = chat::find_similar_memory(connection, content);
        } catch (const std::exception&) {
            continue;
        }
        // Rewording adds no row, so it is done before the cap is looked at.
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

// summarise_history also calls this from its failure handler, where an exception would escape and
// end the turn; standard exceptions are therefore turned into no summary.
std::optional<std::string> stored_summary(const TurnSetup& setup) {
    try {
        SQLite::Database connection = open_existing_project_database(setup.args.project_id);
        return chat::load_latest_chat_summary(connection, setup.args.group_id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace pagora::chat_turn
