/*
 * Defines how the Note test record maps to SQL columns and to JSON keys, as two tables each built
 * once on first use.
 */
#include "database/row_writes_fixture.h"

namespace pagora::testing {

const db::Columns<Note>& note_columns() {
    // An insert may name the kept column, but an update leaves it out. length(body) is computed by
    // the query and cannot be inserted.
    static const db::Columns<Note> columns{
        db::column("id", &Note::id),
        db::column("title", &Note::title),
        db::column("COALESCE(body, '')", &Note::body),
        db::column("rank", &Note::rank),
        db::kept_column("COALESCE(image, '')", &Note::image),
        db::column("length(body)", &Note::length),
    };
    return columns;
}

// The pointer only selects the overload by type and is not read, so null will do.
const json::Record<Note>& json_record(const Note*) {
    static const json::Record<Note> record{"Note", {
        json::field("id", &Note::id),
        json::field("title", &Note::title),
        json::field("body", &Note::body),
        json::field("rank", &Note::rank),
        json::field("image", &Note::image),
        json::field("length", &Note::length),
    }};
    return record;
}

}  // namespace pagora::testing
