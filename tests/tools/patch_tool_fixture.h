/// A project with one character whose fields the patch tool edits.
#pragma once

#include <optional>
#include <string>

#include "tools/write_tools_fixture.h"

namespace pagora::testing {

class PatchTool : public WriteToolsTest {
protected:
    void SetUp() override;

    providers::JsonValue patch(const std::string& type, const std::string& name, const std::string& field,
                    const std::string& action, std::optional<std::string> content = std::nullopt,
                    std::optional<std::string> find = std::nullopt);

    std::string character(const std::string& field) { return value("SELECT " + field + " FROM characters"); }
};

}  // namespace pagora::testing
