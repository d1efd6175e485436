/*
 * Builds the chat records' field tables from the chat_fields.def list.
 */
#include "database/records/chat_fields.h"

namespace pagora::db {

#define PAGORA_FIELDS_FILE "database/records/chat_fields.def"
#include "database/records/record_rows.inc"

}  // namespace pagora::db
