/// The field tables of the conversation, feedback and project-memory records.
#pragma once

#include "database/fields.h"
#include "database/records/chat_records.h"

namespace pagora::db {

const FieldTable<ChatGroup>& chat_group_fields();
const FieldTable<ChatMessage>& chat_message_fields();
const FieldTable<ProjectMemory>& project_memory_fields();
const FieldTable<MessageFeedback>& message_feedback_fields();

/// Calls `visit(row, member)` for each field of the record in order, with the member pointer of its
/// own type (as story_fields.h does for the story records).
#define PAGORA_RECORD(Type, stem, ...)                \
    template <class Visit>                            \
    void for_each_field(const Type*, Visit&& visit) { \
        const FieldRow<Type>* row = stem##_fields().fields.data();
#define PAGORA_FIELD(Type, member, ...) visit(*row++, &Type::member);
#define PAGORA_END(Type) }
#include "database/records/chat_fields.def"
#undef PAGORA_RECORD
#undef PAGORA_FIELD
#undef PAGORA_END

}  // namespace pagora::db
