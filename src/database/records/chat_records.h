/// Conversation, feedback and project-memory records as the database reads them (JSON keys in order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record_fwd.h"

namespace pagora::db {

struct ChatGroup {
    std::string id;
    std::string name;
    std::string category;
    std::string system_prompt;
    std::string created_at;
    std::string updated_at;
};

struct ChatMessage {
    std::string id;
    std::string group_id;
    std::string role;
    std::string content;
    std::optional<std::int64_t> token_count;
    std::string created_at;
};

struct ProjectMemory {
    std::string id;
    std::string category;
    std::string content;
    std::optional<std::string> source_group_id;
    std::string created_at;
};

struct MessageFeedback {
    std::string id;
    std::string message_id;
    std::string rating;
    std::optional<std::string> category;
    std::optional<std::string> route_type;
    std::optional<std::string> model;
    std::optional<std::string> provider;
    std::optional<std::string> tools_used;  ///< the stored JSON array text, unparsed
    bool had_selections = false;
    bool had_mentions = false;
    bool sent = false;
    std::string created_at;
};

const json::Record<ChatGroup>& json_record(const ChatGroup*);
const json::Record<ChatMessage>& json_record(const ChatMessage*);
const json::Record<ProjectMemory>& json_record(const ProjectMemory*);
const json::Record<MessageFeedback>& json_record(const MessageFeedback*);

}  // namespace pagora::db
