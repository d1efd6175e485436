/// The field tables of the conversation, feedback and project-memory records.
#pragma once

#include "database/fields.h"
#include "database/records/chat_records.h"

namespace pagora::db {

const FieldTable<ChatGroup>& chat_group_fields();
const FieldTable<ChatMessage>& chat_message_fields();
const FieldTable<ProjectMemory>& project_memory_fields();
const FieldTable<MessageFeedback>& message_feedback_fields();

}  // namespace pagora::db
