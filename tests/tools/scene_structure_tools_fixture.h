/// The book "Saga" with "Arrival" (three scenes, s1 s2 s3 by position) and "The Garden" (one scene),
/// and a second book "Sequel"; tools run through `execute_tool_call`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"

namespace pagora::workspace::testing {

class StructureTools : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    void SetUp() override;

    json::Json tool(const std::string& name, const json::Json& arguments, bool with_book = true);

    /// The live scene ids of a chapter by position.
    std::vector<std::string> ids_of(const std::string& chapter_id);

    std::string book, sequel, arrival, garden;
    std::vector<std::string> scenes;
};

}  // namespace pagora::workspace::testing
