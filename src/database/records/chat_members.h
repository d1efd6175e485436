/// The conversation, feedback and project-memory records' fields with their members' own types, for the codecs that
/// database/field_codecs.h makes (which includes this header, so every codec of a record is made alike).
#pragma once

#include "database/records/chat_fields.h"

namespace pagora::db {

/// Calls `visit(row, member)` for each field of the record in order, with the member pointer of its
/// own type.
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
