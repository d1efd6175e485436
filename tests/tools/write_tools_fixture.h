/// A scratch project for the write tools: calls through the executor, reads of single values, and
/// `pagora call` of the built program on the same project.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bible/bible_fixture.h"
#include "support/scratch_data_dir.h"
#include "tools/write_tool_executor.h"

namespace pagora::testing {

class WriteToolsTest : public BibleTest {
protected:
    tools::ToolResult run(const std::string& tool, const providers::JsonValue& arguments, tools::ToolContext context = {});

    /// Column 0 of the first row as text ("<none>" without a row, "<null>" for NULL).
    std::string value(const std::string& sql);

    std::int64_t count(const std::string& sql);

    /// Runs `pagora call execute_tool_call` on this project and answers the serialised result.
    json::Json call_program(const std::string& tool, const json::Json& arguments,
                            const std::optional<std::string>& book_id = std::nullopt,
                            const std::optional<std::string>& scene_id = std::nullopt);
};

}  // namespace pagora::testing
