/*
 * Lists the JSON keys of the two note types by hand and hands out one shared record for each. The
 * pointer argument serves the choice of overload alone and is not read. A member added to a struct
 * stays out of its record until a field line is added here.
 */
#include "database/records/notes_records.h"
#include "json/record.h"

namespace pagora::db {

using json::field;

const json::Record<BookNote>& json_record(const BookNote*) {
    static const json::Record<BookNote> record{"BookNote", {
        field("id", &BookNote::id),
        field("title", &BookNote::title),
        field("content", &BookNote::content),
        field("tags", &BookNote::tags),
        field("sort_order", &BookNote::sort_order),
        field("pinned", &BookNote::pinned),
        field("created_at", &BookNote::created_at),
        field("updated_at", &BookNote::updated_at),
    }};
    return record;
}

// The reader_notes table also has extra, created_at and updated_at columns, which this record
// leaves out.
const json::Record<ReaderNote>& json_record(const ReaderNote*) {
    static const json::Record<ReaderNote> record{"ReaderNote", {
        field("id", &ReaderNote::id),
        field("scene_id", &ReaderNote::scene_id),
        field("note_type", &ReaderNote::note_type),
        field("color", &ReaderNote::color),
        field("content", &ReaderNote::content),
        field("anchor_text", &ReaderNote::anchor_text),
        field("anchor_offset", &ReaderNote::anchor_offset),
        field("anchor_length", &ReaderNote::anchor_length),
    }};
    return record;
}

}  // namespace pagora::db
