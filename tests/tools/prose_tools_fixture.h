/// A project with the book "Saga" (draft) whose first regular chapter is "Arrival" with one scene, run
/// through the `execute_tool_call` command.
#pragma once

#include <optional>
#include <string>

#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"

namespace pagora::workspace::testing {

constexpr std::string_view kAi = "<span data-ai-authored=\"true\">";

class ProseTools : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    void SetUp() override;

    json::Json tool(const std::string& name, const json::Json& arguments, std::optional<std::string> scene_id = std::nullopt,
              std::optional<std::string> book_id = std::string());

    std::string file_of(const std::string& scene_id);

    void write_file(const std::string& scene_id, const std::string& html);

    std::string column(const std::string& name, const std::string& scene_id);

    std::string book;
    std::string chapter;
    std::string scene;
};

}  // namespace pagora::workspace::testing
