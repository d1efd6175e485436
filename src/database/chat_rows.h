/// Column lists and row mappers of the conversation, memory and vector-store records.
#pragma once

#include "database/records/chat_records.h"
#include "database/records/index_records.h"
#include "database/columns.h"

namespace pagora::db {

/// id, name, category, system_prompt, created_at, updated_at: all text.
const Columns<ChatGroup>& chat_group_columns();
/// id, group_id, role, content, token_count (optional int64), created_at.
const Columns<ChatMessage>& chat_message_columns();
/// id, category, content, source_group_id?, created_at.
const Columns<ProjectMemory>& project_memory_columns();
/// id, message_id, rating, category?, route_type?, model?, provider?, tools_used?, had_selections,
/// had_mentions, sent (32-bit flags), created_at.
const Columns<MessageFeedback>& message_feedback_columns();
/// collection, chunk_count, file_count.
const Columns<CollectionStats>& collection_stats_columns();

ChatGroup row_to_chat_group(const Row& row);
ChatMessage row_to_chat_message(const Row& row);
ProjectMemory row_to_project_memory(const Row& row);
MessageFeedback row_to_message_feedback(const Row& row);
CollectionStats row_to_collection_stats(const Row& row);
/// source_path, chunk_index, content, metadata_json, collection. metadata_json is read first; text
/// that is not JSON gives null metadata. The score is 1.0.
ChunkHit row_to_chunk(const Row& row);

}  // namespace pagora::db
