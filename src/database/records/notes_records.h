/// The notes of a project: book notes (the author's scratchpad) and reader notes anchored in scene prose.
#pragma once

#include <cstdint>
#include <string>

#include "json/record_fwd.h"

namespace pagora::db {

struct BookNote {
    std::string id;
    std::string title;
    std::string content;
    std::string tags;  ///< free text as typed, not a JSON list
    std::int32_t sort_order = 0;
    bool pinned = false;
    std::string created_at;
    std::string updated_at;
};

struct ReaderNote {
    std::string id;
    std::string scene_id;
    std::string note_type;
    std::string color;
    std::string content;
    std::string anchor_text;
    std::int32_t anchor_offset = 0;  ///< UTF-16 code units into the scene's plain text
    std::int32_t anchor_length = 0;
};

const json::Record<BookNote>& json_record(const BookNote*);
const json::Record<ReaderNote>& json_record(const ReaderNote*);

}  // namespace pagora::db
