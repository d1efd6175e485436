/*
 * Builds a project with one row each in characters, locations and items on top of the base setup,
 * which must run first, and makes the argument objects for patch calls. Tests pass those to the
 * tool and read the stored text back.
 */
#include "tools/patch_tool_fixture.h"

#include "tools/write_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {

void PatchTool::SetUp() {
    WriteToolsTest::SetUp();
    exec("INSERT INTO characters (id, name, aliases, role, goals, arc_notes) VALUES"
         " ('mara', 'Mara', '[\"Marigold\"]', 'foil', 'win\nwin again', 'First.\n\nSecond.');"
         "INSERT INTO locations (id, name, mood) VALUES ('port', 'Port', 'grey');"
         "INSERT INTO items (id, name, provenance, requires_resolution) VALUES ('key', 'Key', 'Found', 1)");
}

JsonValue PatchTool::patch(const std::string& type, const std::string& name, const std::string& field,
                const std::string& action, std::optional<std::string> content,
                std::optional<std::string> find) {
    JsonValue arguments = {{"entity_type", type}, {"name", name}, {"field", field}, {"action", action}};
    // An optional that was not passed leaves its key out, so a missing argument differs from an
    // empty one.
    if (content) arguments["content"] = *content;
    if (find) arguments["find"] = *find;
    return arguments;
}

}  // namespace pagora::testing
