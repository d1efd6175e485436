/// The outline operations of one `manage_outline` call, applied to one book one after the other.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "json/record_fwd.h"
#include "workspace/manuscript_records.h"

namespace pagora::tools {

struct OutlineOperationsOutcome {
    std::string summary;
    std::uint32_t applied_count = 0;
    std::uint32_t error_count = 0;
};

/// Lower-cased chapter names of this run's additions and renames, to their ids.
using OutlineChapterCache = std::map<std::string, std::string>;

/// Applies every operation in order; a failing one adds its line and counts as an error, and the
/// run goes on. Opens no transaction: each write stands as soon as it is made.
OutlineOperationsOutcome apply_outline_operation(SQLite::Database& db, const std::string& book_id,
                                                 const std::vector<json::Json>& operations);

/// The chapter a name means in this run: a cached addition or rename, else the tools' resolution.
std::optional<workspace::Chapter> resolve_outline_chapter(SQLite::Database& db, const std::string& book_id,
                                                          const std::string& name, const OutlineChapterCache& cache);

/// The chapter's live scenes by position; empty when they cannot be read.
std::vector<workspace::Scene> list_chapter_scenes(SQLite::Database& db, const std::string& chapter_id);

}  // namespace pagora::tools
