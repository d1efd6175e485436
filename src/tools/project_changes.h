/// What a chat turn's executed writes, or the proposals the author accepted, changed in a project: the
/// parts the page lists, told once to whoever listens (start-up sends it to every window).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record_fwd.h"

namespace pagora::tools {

/// A set of the parts of a project that the page lists, one bit each.
using ProjectParts = unsigned;

namespace part {
inline constexpr ProjectParts books = 1u << 0;
inline constexpr ProjectParts chapters = 1u << 1;
inline constexpr ProjectParts scenes = 1u << 2;
inline constexpr ProjectParts characters = 1u << 3;
inline constexpr ProjectParts locations = 1u << 4;
inline constexpr ProjectParts items = 1u << 5;
inline constexpr ProjectParts relationships = 1u << 6;
inline constexpr ProjectParts timeline = 1u << 7;
inline constexpr ProjectParts world_entries = 1u << 8;
inline constexpr ProjectParts knowledge = 1u << 9;
}  // namespace part

/// The application event that names what changed.
inline constexpr const char* project_changed_event = "project-data-changed";

/// "books", "chapters", "scenes", "characters", "locations", "items", "relationships", "timeline",
/// "world_entries", "knowledge": the names of the set's parts, in that order.
std::vector<std::string> part_names(ProjectParts parts);

/// The parts a successful call of the tool changes, from its row; none for a read, for a tool that
/// changes nothing the page lists, and for a name without a row.
ProjectParts parts_changed_by(std::string_view tool_name);

/// {"project_id": …, "changed": [part names]}.
json::Json project_change_payload(const std::string& project_id, ProjectParts parts);

using ProjectChangeListener = std::function<void(const json::Json& payload)>;
/// Replaces the listener; an empty one tells nobody.
void set_project_change_listener(ProjectChangeListener listener);

/// Tells the listener, once, when `parts` is not empty. Never throws: a listener's failure is logged.
void tell_project_changed(const std::string& project_id, ProjectParts parts);

}  // namespace pagora::tools
