/// The tool catalogue in the order the chat pipeline offers it, and its tools by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/tool_definitions.h"

namespace pagora::tools::testing {

using Builder = std::function<std::vector<ToolDefinition>()>;

struct Group {
    const char* builder;
    Builder build;
    std::vector<std::string> names;  ///< the group in list order
};

/// The catalogue in the order the chat pipeline offers it.
const std::vector<Group>& catalogue();

std::vector<ToolDefinition> joined_catalogue();

/// The tool of that name (a failure and an empty tool when there is none).
ToolDefinition tool_named(const std::string& name);

std::vector<std::string> split_lines(const std::string& text);

/// The text of a file under tests/fixtures.
std::string read_fixture(const std::string& name);

/// Lower-case words joined by single underscores.
bool is_snake_name(const std::string& name);

}  // namespace pagora::tools::testing
