// The vector store's rows of documents that no live scene names: removed after a project's indexing, and
// when scenes are deleted.
#include "index/orphan_rows.h"

#include <string>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "base/best_effort.h"
#include "base/logging.h"
#include "database/access.h"
#include "database/project_layout.h"
#include "database/sql_utils.h"
#include "index/index_commands.h"
#include "index/vector_store.h"

using pagora::base::best_effort;
using pagora::db::project_layout;

namespace pagora::index {

namespace fs = std::filesystem;

namespace {

constexpr const char* log_target = "app_lib::commands_index";

/// Deletes the rows of the given documents in one transaction.
void delete_documents(VectorStore& store, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // IMMEDIATE takes the write lock at once, so a store that is busy with another writer fails
    // here, before a row is deleted.
    db::execute_sql(store.connection(), "BEGIN IMMEDIATE");
    try {
        // Chunks and status row go in the same transaction; otherwise a failure between them could
        // leave a status row for a document without chunks.
        for (const std::string& path : paths) {
            delete_chunks_for_source(store, path);
            delete_index_status_for_source(store, path);
        }
        db::execute_sql(store.connection(), "COMMIT");
    } catch (...) {
        // Wrapped so that a failing rollback does not take the place of the error that is rethrown
        // below.
        best_effort("roll back the vector store", [&] {
            db::execute_sql(store.connection(), "ROLLBACK");
        });
        throw;
    }
}

}  // namespace

// `scenes` must be the project's full list of live scenes: a stored document missing from it is
// deleted, and an empty list empties the store of its documents.
void remove_orphan_rows(const fs::path& vectors, const std::vector<workspace::Scene>& scenes) {
    std::unordered_set<std::string> live;
    for (const workspace::Scene& scene : scenes) live.insert(scene.manuscript_path);
    try {
        VectorStore store = open_vector_store(vectors);
        // Both tables are asked, so a document with rows in just one of them is found too; UNION
        // gives each path once.
        std::vector<std::string> stored = db::collect(
            store.connection(), "SELECT source_path FROM index_status UNION SELECT source_path FROM chunks",
            [](const db::Row& row) { return row.text(0); });
        std::vector<std::string> orphans;
        for (std::string& path : stored) {
            if (!live.contains(path)) orphans.push_back(std::move(path));
        }
        delete_documents(store, orphans);
    } catch (const std::exception& error) {
        logging::target(log_target)->warn(
            fmt::format("Failed to remove index rows of deleted scenes: {}", error.what()));
    }
}

// Deletes the given documents without a look at the live scenes, so the caller must pass only
// paths that are really gone, spelled as they are stored in source_path.
void forget_deleted_scenes(const fs::path& root, const std::vector<std::string>& manuscript_paths) {
    const fs::path vectors = project_layout(root).vectors;
    std::error_code error;
    // Without a store file there is nothing to delete and the store is not opened. A check that
    // fails counts as no file and does not throw.
    if (!fs::exists(vectors / "embeddings.sqlite", error)) return;
    try {
        VectorStore store = open_vector_store(vectors);
        delete_documents(store, manuscript_paths);
    } catch (const std::exception& failure) {
        logging::target(log_target)->warn(
            fmt::format("Failed to remove index rows of deleted scenes: {}", failure.what()));
    }
}

}  // namespace pagora::index
