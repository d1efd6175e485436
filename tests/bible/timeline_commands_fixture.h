/// A project with its main timeline, and reads of a timeline's events.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bible/bible_fixture.h"

namespace pagora::testing {

class TimelineCommands : public BibleTest {
protected:
    void SetUp() override;

    std::vector<std::pair<std::string, int>> events_of(const std::string& timeline_id);

    /// `base` with the members of `extra` added.
    static json::Json with(json::Json base, const json::Json& extra);

    json::Json main_line;
};

}  // namespace pagora::testing
