/*
 * Maps result rows of the conversation, memory and vector-store queries to records. Most mappers
 * read through a column list that also supplies the SELECT text, so a row must come from a query
 * of that same list; the chunk mapper goes by fixed positions instead.
 */
#include "database/chat_rows.h"

#include "database/field_codecs.h"
#include "database/records/chat_fields.h"
#include "json/document.h"
#include "json/record.h"

namespace pagora::db {

// The codecs below are made from the members of their own types, not by a dispatch over every type.
static_assert(TypedFields<ChatGroup>);

const Columns<ChatGroup>& chat_group_columns() {
    // Built on the first call and kept for the process. Callers may hold on to the reference, and
    // a RowWrite made from the list points into its columns, so it must not become a temporary.
    static const Columns<ChatGroup> columns = columns_from(chat_group_fields());
    return columns;
}

const Columns<ChatMessage>& chat_message_columns() {
    static const Columns<ChatMessage> columns = columns_from(chat_message_fields());
    return columns;
}

const Columns<ProjectMemory>& project_memory_columns() {
    static const Columns<ProjectMemory> columns = columns_from(project_memory_fields());
    return columns;
}

const Columns<MessageFeedback>& message_feedback_columns() {
    static const Columns<MessageFeedback> columns = columns_from(message_feedback_fields());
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

// No column list backs this mapper: the query must select its five values at positions 0 to 4 as
// used here, and changing one side alone misaligns them.
ChunkHit row_to_chunk(const Row& row) {
    const std::string metadata_text = row.text(3);
    ChunkHit hit;
    hit.source_path = row.text(0);
    hit.chunk_index = row.int32(1);
    hit.content = row.text(2);
    json::Document document = json::parse(metadata_text);
    hit.metadata = document.syntax_error ? json::Json(nullptr) : json::to_json_value(document.root);
    hit.collection = row.text(4);
    // No column supplies a score, so ordering these hits by it says nothing.
    hit.score = 1.0f;
    return hit;
}

}  // namespace pagora::db
