/// Searching the prose of the live scenes for a piece of text, with a snippet around the first match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/record_fwd.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::workspace {

struct ManuscriptSearchHit {
    std::string scene_id;
    std::string chapter_id;
    std::string manuscript_path;
    std::string snippet;
};
const json::Record<ManuscriptSearchHit>& json_record(const ManuscriptSearchHit*);

/// The most hits one search answers.
inline constexpr std::size_t max_search_hits = 50;

/// Full Unicode lower-casing (root locale); the byte length may change.
std::string lower_case(std::string_view text);

/// The piece of `stripped` around a match found at byte `match` (with `needle_length` bytes) of its
/// lower-cased copy: 80 bytes either side, widened to whole characters, with "…" where it is cut.
std::string cut_snippet(std::string_view stripped, std::size_t match, std::size_t needle_length);

/// Up to 50 live scenes, in the order of list_scenes, whose tag-stripped prose contains the query
/// ignoring case. A blank query answers nothing without opening the project.
std::vector<ManuscriptSearchHit> search_manuscripts(const std::string& project_id, const std::string& query);

void register_search_commands(ipc::Registry& registry);

}  // namespace pagora::workspace
