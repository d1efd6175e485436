#include "chat/feedback.h"

#include <chrono>
#include <optional>

#include "base/app_error.h"
#include "base/app_version.h"
#include "database/access.h"
#include "database/chat_rows.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/background_work.h"
#include "ipc/command.h"
#include "json/nlohmann_json.h"
#include "net/http_client.h"
#include "settings/service_addresses.h"
#include "settings/settings_file.h"

using pagora::base::app_version;
using pagora::db::MessageFeedback;
using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;
using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;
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

HttpRequest service_post(std::string_view path, std::string body, std::chrono::milliseconds limit) {
    HttpRequest request;
    request.method = "POST";
    request.url = maker_service_base_url() + std::string(path);
    request.headers = {{"Content-Type", "application/json"}, {"X-Feedback-Token", std::string(feedback_token)}};
    request.body = std::move(body);
    request.timeout = limit;
    return request;
}

nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

void redact(nlohmann::json& value, const std::vector<std::string>& credentials) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        for (const std::string& secret : credentials) {
            if (secret.empty()) continue;
            for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 10)) {
                text.replace(at, secret.size(), "[REDACTED]");
            }
        }
    } else if (value.is_structured()) {
        for (auto& item : value) redact(item, credentials);
    }
}

MessageFeedback store_rating(SQLite::Database& db, const std::string& message_id, const std::string& rating,
                             const std::optional<std::string>& category, const std::optional<std::string>& route_type,
                             const std::optional<std::string>& model, const std::optional<std::string>& provider,
                             const std::vector<std::string>& tools_used, bool had_selections, bool had_mentions) {
    MessageFeedback row{new_uuid(), message_id, rating, category, route_type, model, provider, std::nullopt,
                        had_selections, had_mentions, false, {}};
    if (!tools_used.empty()) row.tools_used = nlohmann::json(tools_used).dump();
    db::with_error_text("Failed to save feedback: {}", [&] {
        // One transaction: a refused rating keeps the message's earlier one.
        db::Transaction transaction(db);
        db::run(db, "DELETE FROM message_feedback WHERE message_id = ?1", message_id);
        db::run(db,
                "INSERT INTO message_feedback (id, message_id, rating, category, route_type, model, provider, "
                "tools_used, had_selections, had_mentions) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                row.id, row.message_id, row.rating, row.category, row.route_type, row.model, row.provider,
                row.tools_used, row.had_selections, row.had_mentions);
        transaction.commit();
    });
    return row;
}

std::string feedback_select(std::string_view where) {
    return "SELECT " + db::message_feedback_columns().list() + " FROM message_feedback " + std::string(where);
}

}  // namespace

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
        if (!item.is_string()) return {};
        names.push_back(item.get<std::string>());
    }
    return names;
}

bool post_feedback(const std::string& body) {
    try {
        HttpClient client;
        return client.send(service_post("/api/ai-feedback", body, 10s)).success();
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
    redact(sorted, credentials);
    return sorted.dump();
}

void register_feedback_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    using Optional = const std::optional<std::string>&;
    registry.add(ipc::command(
        "set_message_feedback", RunMode::task,
        {"projectId", "messageId", "rating", "category", "routeType", "model", "provider", "toolsUsed",
         "hadSelections", "hadMentions"},
        [](Text project_id, Text message_id, Text rating, Optional category, Optional route_type, Optional model,
           Optional provider, const std::vector<std::string>& tools_used, bool had_selections, bool had_mentions) {
            MessageFeedback row;
            {
                SQLite::Database db = open_existing_project_database(project_id);
                row = store_rating(db, message_id, rating, category, route_type, model, provider, tools_used,
                                   had_selections, had_mentions);
            }
            // The upload outlives the command; the process waits for it at exit.
            ipc::start_background_work([project_id, id = row.id, body = feedback_upload_body(row, tools_used)] {
                if (!post_feedback(body)) return;
                try {
                    SQLite::Database db = open_existing_project_database(project_id);
                    mark_feedback_sent(db, id);
                } catch (const std::exception&) {
                    // The row stays unsent; the next retry sends it again.
                }
            });
        }));
    registry.add(ipc::command("get_message_feedback", RunMode::within_call, {"projectId", "messageId"},
                              [](Text project_id, Text message_id) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  return db::with_error_text("Failed to get feedback: {}", [&] {
                                      return db::first(db, feedback_select("WHERE message_id = ?1 LIMIT 1"),
                                                       db::row_to_message_feedback, message_id);
                                  });
                              }));
    registry.add(ipc::command(
        "get_group_feedback", RunMode::within_call, {"projectId", "groupId"}, [](Text project_id, Text group_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            return db::with_error_text("Failed to get group feedback: {}", [&] {
                return db::collect(db,
                                   "SELECT " + db::message_feedback_columns().list_of("message_feedback") +
                                       " FROM message_feedback JOIN chat_messages ON "
                                       "message_feedback.message_id = chat_messages.id WHERE chat_messages.group_id = ?1",
                                   db::row_to_message_feedback, group_id);
            });
        }));
    registry.add(ipc::command("retry_unsent_feedback", RunMode::task, {"projectId"}, [](Text project_id) {
        SQLite::Database db = open_existing_project_database(project_id);
        std::vector<MessageFeedback> unsent = db::with_error_text("Failed to list unsent feedback: {}", [&] {
            return db::collect(db, feedback_select("WHERE sent = 0"), db::row_to_message_feedback);
        });
        std::uint32_t accepted = 0;
        for (const MessageFeedback& row : unsent) {
            if (!post_feedback(feedback_upload_body(row, parse_tools_used(row.tools_used)))) continue;
            try {
                mark_feedback_sent(db, row.id);
            } catch (const std::exception&) {
                // Counted all the same; it is sent again by the next retry.
            }
            ++accepted;
        }
        return accepted;
    }));
    registry.add(ipc::command("send_debug_report", RunMode::task, {"payload"}, [](const json::Json& payload) {
        std::vector<std::string> credentials;
        try {
            Settings settings = load_ai_settings();
            credentials = {settings.openai_api_key, settings.anthropic_api_key, settings.subscription_token};
        } catch (const std::exception&) {
            // Without readable settings there is no stored credential to find.
        }
        HttpResponse response;
        try {
            HttpClient client;
            response = client.send(service_post("/api/ai-debug-report", debug_report_body(payload, credentials), 30s));
        } catch (const HttpError& error) {
            throw AppError::invalid(fmt::format("Failed to send report: {}", error.what()));
        }
        if (!response.success()) {
            throw AppError::invalid(fmt::format("Server returned {}: {}", response.status, response.body));
        }
    }));
}

}  // namespace pagora::chat
