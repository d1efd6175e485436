/// The story-bible records' fields with their members' own types, for the codecs that
/// database/field_codecs.h makes (which includes this header, so every codec of a record is made alike).
#pragma once

#include "database/records/story_fields.h"

namespace pagora::db {

#define PAGORA_FIELDS_FILE "database/records/story_fields.def"
#include "database/records/record_visits.inc"

}  // namespace pagora::db
