#include "database/records/story_fields.h"

namespace pagora::db {

namespace {
/// Every use a profile text field of the assistant has.
constexpr unsigned profile_text = tool_set | tool_patch | carried | read_line | mention_line;
}  // namespace

#define PAGORA_FIELDS_FILE "database/records/story_fields.def"
#include "database/records/record_rows.inc"

}  // namespace pagora::db
