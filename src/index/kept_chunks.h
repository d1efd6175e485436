/// The chunks of the last vector store searched, kept in memory with their decoded embeddings, so that
/// the searches of one turn after another read the store again only when it changed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "database/records/index_records.h"

namespace pagora::index {

/// What vector_search_chunks answers on the store of `vectors_dir`, with the same failures, from the
/// kept chunks. They are read again when another connection (of any process) committed to the store
/// since (its data version on a connection kept open for it) or when its file was replaced.
std::vector<db::ChunkHit> search_kept_chunks(const std::filesystem::path& vectors_dir, const std::vector<float>& query,
                                         std::size_t limit);

}  // namespace pagora::index
