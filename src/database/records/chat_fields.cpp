#include "database/records/chat_fields.h"

namespace pagora::db {

const FieldTable<ChatGroup>& chat_group_fields() {
    static const FieldRow<ChatGroup> rows[] = {
        {.key = "id", .member = &ChatGroup::id},
        {.key = "name", .member = &ChatGroup::name, .label = "Name"},
        {.key = "category", .member = &ChatGroup::category, .label = "Category"},
        {.key = "system_prompt", .member = &ChatGroup::system_prompt, .label = "System Prompt"},
        {.key = "created_at", .member = &ChatGroup::created_at, .label = "Created"},
        {.key = "updated_at", .member = &ChatGroup::updated_at, .label = "Updated"},
    };
    static const FieldTable<ChatGroup> table{"ChatGroup", "chat_groups", rows};
    return table;
}

const FieldTable<ChatMessage>& chat_message_fields() {
    static const FieldRow<ChatMessage> rows[] = {
        {.key = "id", .member = &ChatMessage::id},
        {.key = "group_id", .member = &ChatMessage::group_id},
        {.key = "role", .member = &ChatMessage::role, .label = "Role"},
        {.key = "content", .member = &ChatMessage::content, .label = "Content"},
        {.key = "token_count", .member = &ChatMessage::token_count, .label = "Tokens"},
        {.key = "created_at", .member = &ChatMessage::created_at, .label = "Created"},
    };
    static const FieldTable<ChatMessage> table{"ChatMessage", "chat_messages", rows};
    return table;
}

const FieldTable<ProjectMemory>& project_memory_fields() {
    static const FieldRow<ProjectMemory> rows[] = {
        {.key = "id", .member = &ProjectMemory::id},
        {.key = "category", .member = &ProjectMemory::category, .label = "Category"},
        {.key = "content", .member = &ProjectMemory::content, .label = "Content"},
        {.key = "source_group_id", .member = &ProjectMemory::source_group_id, .label = "From Conversation"},
        {.key = "created_at", .member = &ProjectMemory::created_at, .label = "Created"},
    };
    static const FieldTable<ProjectMemory> table{"ProjectMemory", "project_memories", rows};
    return table;
}

const FieldTable<MessageFeedback>& message_feedback_fields() {
    static const FieldRow<MessageFeedback> rows[] = {
        {.key = "id", .member = &MessageFeedback::id},
        {.key = "message_id", .member = &MessageFeedback::message_id},
        {.key = "rating", .member = &MessageFeedback::rating, .label = "Rating"},
        {.key = "category", .member = &MessageFeedback::category, .label = "Category"},
        {.key = "route_type", .member = &MessageFeedback::route_type, .label = "Route"},
        {.key = "model", .member = &MessageFeedback::model, .label = "Model"},
        {.key = "provider", .member = &MessageFeedback::provider, .label = "Provider"},
        // The stored JSON array text, unparsed.
        {.key = "tools_used", .member = &MessageFeedback::tools_used, .label = "Tools Used"},
        {.key = "had_selections", .member = &MessageFeedback::had_selections, .label = "Had Selections",
         .read = Read::flag32},
        {.key = "had_mentions", .member = &MessageFeedback::had_mentions, .label = "Had Mentions",
         .read = Read::flag32},
        {.key = "sent", .member = &MessageFeedback::sent, .label = "Sent", .read = Read::flag32},
        {.key = "created_at", .member = &MessageFeedback::created_at, .label = "Created"},
    };
    static const FieldTable<MessageFeedback> table{"MessageFeedback", "message_feedback", rows};
    return table;
}

}  // namespace pagora::db
