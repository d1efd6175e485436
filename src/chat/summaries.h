/// Rolling summaries and pinned thread context of a conversation, and the summariser reply parser.
///
/// The operations on a connection throw the database layer's error unchanged (db::Error), except
/// load_latest_chat_summary, which words it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace pagora::chat {

struct ExtractedMemory {
    std::string category;  ///< "decision", "definition", "constraint" or "note"
    std::string content;   ///< never empty
};

struct SummariserOutput {
    std::string summary;
    std::vector<std::string> thread_context;
    std::vector<ExtractedMemory> memories;
};

/// Reads the "## SUMMARY", "## THREAD_CONTEXT" and "## PROJECT_MEMORIES" sections of a summariser
/// reply. Never fails: a reply without the format becomes the summary, trimmed.
SummariserOutput parse_summariser_output(std::string_view reply);

void save_chat_summary(SQLite::Database& connection, std::string_view id, std::string_view group_id,
                       std::string_view summary);
/// Deletes the conversation's oldest pinned lines so that the newest 10 remain.
void trim_pinned_context(SQLite::Database& connection, std::string_view group_id);
/// The newest summary's text; none when there is no summary or the newest is empty.
std::optional<std::string> query_latest_chat_summary(SQLite::Database& connection, std::string_view group_id);
/// query_latest_chat_summary with failures as "Failed to load summary: {}".
std::optional<std::string> load_latest_chat_summary(SQLite::Database& connection, std::string_view group_id);
/// The newest summary row's time, whatever its text.
std::optional<std::string> query_latest_summary_time(SQLite::Database& connection, std::string_view group_id);

/// Remembers the newest message a summary folded in, so the next run starts after it.
void save_summarised_through(SQLite::Database& connection, std::string_view group_id, std::string_view message_id);
/// The message id `save_summarised_through` remembered for the group, if any.
std::optional<std::string> query_summarised_through(SQLite::Database& connection, std::string_view group_id);

}  // namespace pagora::chat
