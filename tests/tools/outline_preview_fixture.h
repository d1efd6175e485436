/// "Saga": Book Pages, "Arrival" (Dawn, Gate, Market) and "The Garden" (Roses); "Sequel" after it; calls
/// of the outline tool and its preview, and golden files of the answers.
#pragma once

#include <string>

#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"

namespace pagora::workspace::testing {

/// Every UUID as "<id N>", numbered by first appearance, so that runs compare.
std::string without_ids(const std::string& text);

/// Compares with tests/fixtures/tools/outline_preview/<name> byte for byte; PAGORA_REGENERATE_GOLDEN=1
/// rewrites it.
void expect_golden(const std::string& name, const std::string& text);

class OutlinePreview : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    void SetUp() override;

    json::Json manage_outline(const json::Json& arguments);

    /// Every row of every table, in a fixed order.
    std::string database_dump();

    std::string book, sequel, arrival;
};

}  // namespace pagora::workspace::testing
