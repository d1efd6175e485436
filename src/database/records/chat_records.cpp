/*
 * Builds the JSON record of each chat type from its field table through json_record_from. The
 * unnamed pointer argument only selects the overload by its type and is never read. Each record is
 * a function-local static, built on the first call and shared by later callers.
 */
#include "database/records/chat_records.h"
#include "database/field_codecs.h"
#include "database/records/chat_fields.h"
#include "json/record.h"

namespace pagora::db {

const json::Record<ChatGroup>& json_record(const ChatGroup*) {
    static const json::Record<ChatGroup> record = json_record_from(chat_group_fields());
    return record;
}

const json::Record<ChatMessage>& json_record(const ChatMessage*) {
    static const json::Record<ChatMessage> record = json_record_from(chat_message_fields());
    return record;
}

const json::Record<ProjectMemory>& json_record(const ProjectMemory*) {
    static const json::Record<ProjectMemory> record = json_record_from(project_memory_fields());
    return record;
}

const json::Record<MessageFeedback>& json_record(const MessageFeedback*) {
    static const json::Record<MessageFeedback> record = json_record_from(message_feedback_fields());
    return record;
}

}  // namespace pagora::db
