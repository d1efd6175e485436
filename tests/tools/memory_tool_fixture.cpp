/*
 * Writes memory rows straight into the table, without the tool, and reads them back as one string.
 */
#include "tools/memory_tool_fixture.h"

#include <fmt/format.h>

#include "tools/write_tools_fixture.h"

namespace pagora::testing {

// The minute is padded to two digits so that the timestamps sort correctly as text, 00:09 before
// 00:10.
void MemoryTool::remember(const std::string& id, const std::string& content, int minute, const std::string& category) {
    exec(fmt::format("INSERT INTO project_memories (id, category, content, created_at) VALUES "
                     "('{}', '{}', '{}', '2020-01-01T00:{:02}:00.000Z')",
                     id, category, content, minute));
}

std::string MemoryTool::memories() {
    return value("SELECT COALESCE(group_concat(category || ':' || content, ' / '), '') FROM "
                 "(SELECT * FROM project_memories ORDER BY created_at, content)");
}

}  // namespace pagora::testing
