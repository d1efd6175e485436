#include "database/chat_rows.h"

#include "json/document.h"

namespace pagora::db {

ChatGroup row_to_chat_group(const Row& row) {
    return ChatGroup{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5)};
}

ChatMessage row_to_chat_message(const Row& row) {
    return ChatMessage{row.text(0), row.text(1), row.text(2), row.text(3), row.optional_int64(4), row.text(5)};
}

ProjectMemory row_to_project_memory(const Row& row) {
    return ProjectMemory{row.text(0), row.text(1), row.text(2), row.optional_text(3), row.text(4)};
}

MessageFeedback row_to_message_feedback(const Row& row) {
    return MessageFeedback{row.text(0),          row.text(1),          row.text(2),          row.optional_text(3),
                           row.optional_text(4), row.optional_text(5), row.optional_text(6), row.optional_text(7),
                           row.flag32(8),        row.flag32(9),        row.flag32(10),       row.text(11)};
}

CollectionStats row_to_collection_stats(const Row& row) {
    return CollectionStats{row.text(0), row.int64(1), row.int64(2)};
}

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
