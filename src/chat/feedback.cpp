/*
 * Builds the requests and JSON bodies for the feedback service, and keeps the one flag that
 * records a delivered rating. Ratings and debug reports share feedback_service_post, which adds
 * the token and the time limit. For a rating the order is feedback_upload_body, post_feedback and,
 * only after that answered true, mark_feedback_sent. Debug reports pass through redact on the
 * parsed JSON before they are turned into text.
 */
#include "chat/feedback.h"

#include <optional>

#include "base/app_version.h"
#include "database/access.h"
#include "json/nlohmann_json.h"
#include "net/http_client.h"
#include "settings/service_addresses.h"

using pagora::base::app_version;
using pagora::db::MessageFeedback;
using pagora::net::HttpClient;
using pagora::net::HttpRequest;
using pagora::settings::maker_service_base_url;

#ifndef PAGORA_FEEDBACK_TOKEN
#error "PAGORA_FEEDBACK_TOKEN is set by the build"
#endif

namespace pagora::chat {
namespace {

using namespace std::chrono_literals;

// Sent unchanged with every request; it ships in every copy of the program, so it is no secret.
constexpr std::string_view feedback_token = PAGORA_FEEDBACK_TOKEN;
static_assert(feedback_token.size() == 14, "the feedback token has 14 characters");

// A missing value becomes JSON null, so the uploaded object has the same members for each rating.
nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

void redact(nlohmann::json& value, const std::vector<std::string>& credentials) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        for (const std::string& secret : credentials) {
            // An empty credential is found at every position, so the loop below would insert marks
            // without end.
            if (secret.empty()) continue;
            // The search resumes 10 characters on, the length of "[REDACTED]", so a credential
            // that occurs in the mark itself is not replaced again. With "abc123", the text
            // "key=abc123 abc123" is hit at 4, searched on from 14 and hit again at 15.
            for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 10)) {
                text.replace(at, secret.size(), "[REDACTED]");
            }
        }
    } else if (value.is_structured()) {
        for (auto& item : value) redact(item, credentials);
    }
}

}  // namespace

HttpRequest feedback_service_post(std::string_view path, std::string body, std::chrono::milliseconds limit) {
    HttpRequest request;
    request.method = "POST";
    request.url = maker_service_base_url() + std::string(path);
    request.headers = {{"Content-Type", "application/json"}, {"X-Feedback-Token", std::string(feedback_token)}};
    request.body = std::move(body);
    request.timeout = limit;
    return request;
}

std::string feedback_upload_body(const MessageFeedback& rating, const std::vector<std::string>& tools_used) {
    nlohmann::json body = {
        {"app_version", app_version},
        {"category", optional_text(rating.category)},
        {"had_mentions", rating.had_mentions},
        {"had_selections", rating.had_selections},
        {"id", rating.id},
        {"message_id", rating.message_id},
        {"model", optional_text(rating.model)},
        {"provider", optional_text(rating.provider)},
        {"rating", rating.rating},
        {"route_type", optional_text(rating.route_type)},
        {"tools_used", tools_used},
    };
    return body.dump();
}

std::vector<std::string> parse_tools_used(const std::optional<std::string>& stored) {
    if (!stored) return {};
    nlohmann::json parsed = json::parse_sorted_or_discarded(*stored);
    if (!parsed.is_array()) return {};
    std::vector<std::string> names;
    for (const auto& item : parsed) {
        // One item of another type discards the whole list: ["search", 3] gives no names, not just
        // "search".
        if (!item.is_string()) return {};
        names.push_back(item.get<std::string>());
    }
    return names;
}

// Exceptions and unsuccessful responses both come back as false, so callers can leave the row
// unsent without telling the two apart.
bool post_feedback(const std::string& body) {
    try {
        HttpClient client;
        return client.send(feedback_service_post("/api/ai-feedback", body, 10s)).success();
    } catch (const std::exception&) {
        return false;
    }
}

void mark_feedback_sent(SQLite::Database& connection, std::string_view rating_id) {
    db::run(connection, "UPDATE message_feedback SET sent = 1 WHERE id = ?1", std::string(rating_id));
}

std::string debug_report_body(const json::Json& payload, const std::vector<std::string>& credentials) {
    // The plain json type keeps its members sorted, at every level.
    nlohmann::json sorted = json::parse_sorted(payload.dump());
    // Redacting the parsed values, not the dumped text, lets a credential match as it is stored: a
    // quote in it would be written as \" in the dump and no longer be found.
    redact(sorted, credentials);
    return sorted.dump();
}

}  // namespace pagora::chat
