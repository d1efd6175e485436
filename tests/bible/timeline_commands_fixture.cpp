/*
 * Gives timeline tests a project that already has one timeline, with helpers that read back event
 * positions and build command arguments.
 */
#include "bible/timeline_commands_fixture.h"

#include "bible/bible_fixture.h"

namespace pagora::testing {

using json::Json;

void TimelineCommands::SetUp() {
    BibleTest::SetUp();
    main_line = ok("add_timeline", {{"name", "Main Timeline"}});
}

std::vector<std::pair<std::string, int>> TimelineCommands::events_of(const std::string& timeline_id) {
    std::vector<std::pair<std::string, int>> out;
    Json data = ok("get_timeline_data");
    for (const Json& event : data["events"]) {
        if (event["timeline_id"] == timeline_id) out.emplace_back(event["name"], event["sort_order"]);
    }
    return out;
}

Json TimelineCommands::with(Json base, const Json& extra) {
    // Works on a copy, so the caller's arguments can be reused; a key in both takes extra's value.
    base.update(extra);
    return base;
}

}  // namespace pagora::testing
