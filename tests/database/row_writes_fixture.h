/// A record of the test's own with its column table and its JSON field table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "database/columns.h"
#include "json/record.h"

namespace pagora::testing {

struct Note {
    std::string id;
    std::string title;
    std::string body;
    std::optional<std::int64_t> rank;
    std::string image;
    std::int64_t length = 0;
};

/// Adding a column to the record is one line here: the SELECT list, the reader and both writes follow.
const db::Columns<Note>& note_columns();

const json::Record<Note>& json_record(const Note*);

}  // namespace pagora::testing
