/// The tools offered to the model: each a name, a description and the JSON Schema of its arguments.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pagora::tools {

/// One tool as offered to the model. `parameters` is a plain (key-sorted) JSON value, so every object
/// of the schema serialises its members in ascending byte order of their keys.
struct ToolDefinition {
    std::string name;
    std::string description;
    nlohmann::json parameters;

    bool operator==(const ToolDefinition&) const = default;
};

/// The six read tools. Every call builds a new list that the caller owns.
std::vector<ToolDefinition> build_read_tool_definitions();

/// The 24 write tools: story bible, structure, timeline, world and project memory.
std::vector<ToolDefinition> build_write_tool_definitions();

/// The three tools that write scene prose.
std::vector<ToolDefinition> build_prose_tool_definitions();

/// A list holding the one outline tool.
std::vector<ToolDefinition> build_outline_tool_definition();

/// `{"name":…,"description":…,"parameters":…}` on one line, in that member order, with the schema in
/// its compact sorted form and UTF-8 written unescaped; no line feed.
std::string serialise_tool_definition(const ToolDefinition& tool);

}  // namespace pagora::tools
