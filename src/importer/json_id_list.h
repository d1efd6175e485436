/// The compact JSON text of a list of ids, as scene rows store their character and item lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pagora::importer {

/// ["a","b"] with no white space, standard escapes (lower-case \u00XX for other control characters)
/// and non-ASCII text as it is; none when an id is not valid UTF-8.
std::optional<std::string> to_json_id_list(const std::vector<std::string>& ids);

/// The list's text, or "[]" when it cannot be written.
std::string json_or_empty_array(const std::optional<std::string>& list);

}  // namespace pagora::importer
