/// Vector-store records that are read through row mappers.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "json/record_fwd.h"

namespace pagora::db {

/// Chunk and file counts of one collection.
struct CollectionStats {
    std::string collection;
    std::int64_t chunk_count = 0;
    std::int64_t file_count = 0;
};

/// One stored chunk as a read of the vector store returns it.
struct ChunkHit {
    std::string source_path;
    std::int32_t chunk_index = 0;
    std::string content;
    json::Json metadata;  ///< the parsed metadata_json, or null when it does not parse
    std::string collection;
    float score = 1.0f;
};

const json::Record<CollectionStats>& json_record(const CollectionStats*);

}  // namespace pagora::db
