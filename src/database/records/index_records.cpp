/*
 * Spells out the JSON keys of CollectionStats by hand and builds the record once, on the first
 * call; the pointer only selects the overload.
 */
#include "database/records/index_records.h"
#include "json/record.h"

namespace pagora::db {

const json::Record<CollectionStats>& json_record(const CollectionStats*) {
    static const json::Record<CollectionStats> record{"CollectionStats", {
        json::field("collection", &CollectionStats::collection),
        json::field("chunk_count", &CollectionStats::chunk_count),
        json::field("file_count", &CollectionStats::file_count),
    }};
    return record;
}

}  // namespace pagora::db
