/// A project whose memories are written at fixed times and managed through the memory tool.
#pragma once

#include <optional>
#include <string>

#include "tools/write_tools_fixture.h"

namespace pagora::testing {

class MemoryTool : public WriteToolsTest {
protected:
    /// A memory written at minute `minute` of one day, so "newest" is fixed.
    void remember(const std::string& id, const std::string& content, int minute, const std::string& category = "decision");

    tools::ToolResult manage(const providers::JsonValue& actions) { return run("manage_memories", {{"actions", actions}}); }

    std::string memories();
};

}  // namespace pagora::testing
