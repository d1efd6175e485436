/// Conversation, feedback and project-memory records as the database reads them (JSON keys in order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record_fwd.h"

namespace pagora::db {

// The records' members, declared with their field rows in chat_fields.def.
#define PAGORA_FIELDS_FILE "database/records/chat_fields.def"
#include "database/records/record_members.inc"

const json::Record<ChatGroup>& json_record(const ChatGroup*);
const json::Record<ChatMessage>& json_record(const ChatMessage*);
const json::Record<ProjectMemory>& json_record(const ProjectMemory*);
const json::Record<MessageFeedback>& json_record(const MessageFeedback*);

}  // namespace pagora::db
