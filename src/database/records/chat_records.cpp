#include "database/records/chat_records.h"
#include "json/record.h"

namespace pagora::db {

using json::field;

const json::Record<ChatGroup>& json_record(const ChatGroup*) {
    static const json::Record<ChatGroup> record{"ChatGroup", {
        field("id", &ChatGroup::id),
        field("name", &ChatGroup::name),
        field("category", &ChatGroup::category),
        field("system_prompt", &ChatGroup::system_prompt),
        field("created_at", &ChatGroup::created_at),
        field("updated_at", &ChatGroup::updated_at),
    }};
    return record;
}

const json::Record<ChatMessage>& json_record(const ChatMessage*) {
    static const json::Record<ChatMessage> record{"ChatMessage", {
        field("id", &ChatMessage::id),
        field("group_id", &ChatMessage::group_id),
        field("role", &ChatMessage::role),
        field("content", &ChatMessage::content),
        field("token_count", &ChatMessage::token_count),
        field("created_at", &ChatMessage::created_at),
    }};
    return record;
}

const json::Record<ProjectMemory>& json_record(const ProjectMemory*) {
    static const json::Record<ProjectMemory> record{"ProjectMemory", {
        field("id", &ProjectMemory::id),
        field("category", &ProjectMemory::category),
        field("content", &ProjectMemory::content),
        field("source_group_id", &ProjectMemory::source_group_id),
        field("created_at", &ProjectMemory::created_at),
    }};
    return record;
}

const json::Record<MessageFeedback>& json_record(const MessageFeedback*) {
    static const json::Record<MessageFeedback> record{"MessageFeedback", {
        field("id", &MessageFeedback::id),
        field("message_id", &MessageFeedback::message_id),
        field("rating", &MessageFeedback::rating),
        field("category", &MessageFeedback::category),
        field("route_type", &MessageFeedback::route_type),
        field("model", &MessageFeedback::model),
        field("provider", &MessageFeedback::provider),
        field("tools_used", &MessageFeedback::tools_used),
        field("had_selections", &MessageFeedback::had_selections),
        field("had_mentions", &MessageFeedback::had_mentions),
        field("sent", &MessageFeedback::sent),
        field("created_at", &MessageFeedback::created_at),
    }};
    return record;
}

}  // namespace pagora::db
