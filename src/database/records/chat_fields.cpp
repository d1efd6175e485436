#include "database/records/chat_fields.h"

namespace pagora::db {

#define PAGORA_RECORD(Type, stem, table_name, alias)          \
    const FieldTable<Type>& stem##_fields() {                 \
        using Record = Type;                                  \
        static const char* const table_alias = alias;         \
        static const char* const stored_table = table_name;   \
        static const FieldRow<Type> rows[] = {
#define PAGORA_FIELD(Type, member_name, M, initialiser, ...) \
            {.key = #member_name, .member = &Record::member_name, __VA_ARGS__},
#define PAGORA_END(Type)                                                              \
        };                                                                            \
        static const FieldTable<Type> table{#Type, stored_table, rows, table_alias}; \
        return table;                                                                 \
    }
#include "database/records/chat_fields.def"
#undef PAGORA_RECORD
#undef PAGORA_FIELD
#undef PAGORA_END

}  // namespace pagora::db
