/// The vector store's rows of documents that no live scene names.
#pragma once

#include <filesystem>
#include <vector>

#include "workspace/manuscript_records.h"

namespace pagora::index {

/// Removes the chunks and status rows of documents that none of `scenes` names from the store in
/// `vectors`; failures are logged.
void remove_orphan_rows(const std::filesystem::path& vectors, const std::vector<workspace::Scene>& scenes);

}  // namespace pagora::index
