#include "database/chat_rows.h"

#include "json/document.h"
#include "json/record.h"

namespace pagora::db {

const Columns<ChatGroup>& chat_group_columns() {
    static const Columns<ChatGroup> columns{
        column("id", &ChatGroup::id),
        column("name", &ChatGroup::name),
        column("category", &ChatGroup::category),
        column("system_prompt", &ChatGroup::system_prompt),
        column("created_at", &ChatGroup::created_at),
        column("updated_at", &ChatGroup::updated_at),
    };
    return columns;
}

const Columns<ChatMessage>& chat_message_columns() {
    static const Columns<ChatMessage> columns{
        column("id", &ChatMessage::id),
        column("group_id", &ChatMessage::group_id),
        column("role", &ChatMessage::role),
        column("content", &ChatMessage::content),
        column("token_count", &ChatMessage::token_count),
        column("created_at", &ChatMessage::created_at),
    };
    return columns;
}

const Columns<ProjectMemory>& project_memory_columns() {
    static const Columns<ProjectMemory> columns{
        column("id", &ProjectMemory::id),
        column("category", &ProjectMemory::category),
        column("content", &ProjectMemory::content),
        column("source_group_id", &ProjectMemory::source_group_id),
        column("created_at", &ProjectMemory::created_at),
    };
    return columns;
}

const Columns<MessageFeedback>& message_feedback_columns() {
    static const Columns<MessageFeedback> columns{
        column("id", &MessageFeedback::id),
        column("message_id", &MessageFeedback::message_id),
        column("rating", &MessageFeedback::rating),
        column("category", &MessageFeedback::category),
        column("route_type", &MessageFeedback::route_type),
        column("model", &MessageFeedback::model),
        column("provider", &MessageFeedback::provider),
        column("tools_used", &MessageFeedback::tools_used),
        column("had_selections", &MessageFeedback::had_selections, Read::flag32),
        column("had_mentions", &MessageFeedback::had_mentions, Read::flag32),
        column("sent", &MessageFeedback::sent, Read::flag32),
        column("created_at", &MessageFeedback::created_at),
    };
    return columns;
}

const Columns<CollectionStats>& collection_stats_columns() {
    static const Columns<CollectionStats> columns{
        column("collection", &CollectionStats::collection),
        column("chunk_count", &CollectionStats::chunk_count),
        column("file_count", &CollectionStats::file_count),
    };
    return columns;
}

ChatGroup row_to_chat_group(const Row& row) { return chat_group_columns().read(row); }
ChatMessage row_to_chat_message(const Row& row) { return chat_message_columns().read(row); }
ProjectMemory row_to_project_memory(const Row& row) { return project_memory_columns().read(row); }
MessageFeedback row_to_message_feedback(const Row& row) { return message_feedback_columns().read(row); }
CollectionStats row_to_collection_stats(const Row& row) { return collection_stats_columns().read(row); }

ChunkHit row_to_chunk(const Row& row) {
    const std::string metadata_text = row.text(3);
    ChunkHit hit;
    hit.source_path = row.text(0);
    hit.chunk_index = row.int32(1);
    hit.content = row.text(2);
    json::Document document = json::parse(metadata_text);
    hit.metadata = document.syntax_error ? json::Json(nullptr) : json::to_json_value(document.root);
    hit.collection = row.text(4);
    hit.score = 1.0f;
    return hit;
}

}  // namespace pagora::db
