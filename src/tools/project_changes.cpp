/*
 * Translates sets of project parts into names and passes them to one process-wide listener. A
 * tool's row gives the set, the payload carries its names, and the listener receives that payload.
 * Replacing and reading the listener share a mutex.
 */
#include "json/record_fwd.h"
#include "tools/project_changes.h"

#include <mutex>
#include <utility>

#include "base/best_effort.h"
#include "tools/tool_tables.h"

using pagora::base::AnyFailure;
using pagora::base::best_effort;

namespace pagora::tools {
namespace {

struct PartName {
    ProjectParts part;
    const char* name;
};

// The order here is the order of the names in the payload. A new part needs an entry, or its bit
// is silently left out.
constexpr PartName part_table[] = {
    {part::books, "books"},
    {part::chapters, "chapters"},
    {part::scenes, "scenes"},
    {part::characters, "characters"},
    {part::locations, "locations"},
    {part::items, "items"},
    {part::relationships, "relationships"},
    {part::timeline, "timeline"},
    {part::world_entries, "world_entries"},
    {part::knowledge, "knowledge"},
};

std::mutex listener_mutex;
ProjectChangeListener& listener() {
    static ProjectChangeListener current;
    return current;
}

}  // namespace

std::vector<std::string> part_names(ProjectParts parts) {
    std::vector<std::string> names;
    // The set 56 (8 + 16 + 32) gives "characters", "locations", "items".
    for (const PartName& entry : part_table) {
        if (parts & entry.part) names.emplace_back(entry.name);
    }
    return names;
}

ProjectParts parts_changed_by(std::string_view tool_name) {
    const ToolRow* tool = find_tool_row(tool_name);
    if (!tool || tool->use.kind == ToolKind::read) return 0;
    return tool->use.touches;
}

json::Json project_change_payload(const std::string& project_id, ProjectParts parts) {
    json::Json payload = json::Json::object();
    payload["project_id"] = project_id;
    payload["changed"] = part_names(parts);
    return payload;
}

void set_project_change_listener(ProjectChangeListener replacement) {
    std::lock_guard lock(listener_mutex);
    listener() = std::move(replacement);
}

void tell_project_changed(const std::string& project_id, ProjectParts parts) {
    if (parts == 0) return;
    ProjectChangeListener current;
    {
        std::lock_guard lock(listener_mutex);
        // Copied under the lock and called outside it, so a listener may itself replace the
        // listener without deadlocking.
        current = listener();
    }
    if (!current) return;
    best_effort<AnyFailure>("tell the page what changed", [&] { current(project_change_payload(project_id, parts)); });
}

}  // namespace pagora::tools
