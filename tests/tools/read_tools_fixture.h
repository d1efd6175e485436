/// A story-bible project whose read tools run on a fresh connection, and a small seeded outline.
#pragma once

#include <optional>
#include <string>

#include "bible/bible_fixture.h"
#include "tools/write_tool_executor.h"

namespace pagora::testing {

class ReadTools : public BibleTest {
protected:
    tools::ToolResult run(const std::string& name, const providers::JsonValue& arguments);

    /// Two books, their chapters and four scenes, one of them with a stale synopsis.
    void seed_outline();
};

}  // namespace pagora::testing
