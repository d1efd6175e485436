/// Ratings of assistant answers, their upload to the maker's feedback service, and debug reports.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "database/records/chat_records.h"
#include "json/record_fwd.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::net {
struct HttpRequest;
}

namespace pagora::chat {

/// The rating as it is uploaded: compact JSON with the members in byte order of their names.
std::string feedback_upload_body(const db::MessageFeedback& rating, const std::vector<std::string>& tools_used);

/// The tool names of a stored `tools_used` text; empty for NULL or anything but an array of strings.
std::vector<std::string> parse_tools_used(const std::optional<std::string>& stored);

/// A POST of `body` to the feedback service's `path` with its token, limited to `limit` in all.
net::HttpRequest feedback_service_post(std::string_view path, std::string body, std::chrono::milliseconds limit);

/// Posts one rating body to the feedback service (10 seconds in all); answers whether it was accepted.
bool post_feedback(const std::string& body);

/// "UPDATE message_feedback SET sent = 1 WHERE id = ?1"; failures are the caller's to ignore.
void mark_feedback_sent(SQLite::Database& connection, std::string_view rating_id);

/// The debug report as it is sent: compact, members of every object in byte order, and every
/// occurrence of a non-empty credential inside a string replaced by "[REDACTED]".
std::string debug_report_body(const json::Json& payload, const std::vector<std::string>& credentials);

/// The rating commands and, last, the debug report's.
void register_feedback_commands(ipc::Registry& registry);
/// "send_debug_report": posts the payload as `debug_report_body` gives it, the stored credentials redacted.
void register_debug_report_command(ipc::Registry& registry);

}  // namespace pagora::chat
