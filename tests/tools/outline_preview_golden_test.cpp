/*
 * Runs three batches of outline operations as previews and compares each full answer with a stored
 * golden file. Around each call the whole database is dumped, so a preview that leaves any row
 * changed fails the test. Ids are replaced by numbers before the comparison because they differ
 * from run to run.
 */
#include <gtest/gtest.h>

#include "tools/outline_preview.h"
#include "tools/outline_preview_fixture.h"

namespace pagora::workspace::testing {
namespace {

using json::Json;

TEST_F(OutlinePreview, PreviewsMatchTheirGoldenFilesAndChangeNothing) {
    struct Case {
        const char* golden;
        Json operations;
    };
    // Order matters within a batch: The Storm is added before a scene goes into it, and scene 3 is
    // removed before scene 1, while the chapter still has three. The last batch ends with an
    // unknown action and must still succeed.
    const Case cases[] = {
        {"chapter_added.json",
         Json::array({Json{{"action", "add_chapter"}, {"chapter_name", "The Storm"}, {"summary", "Rain"}},
                      Json{{"action", "add_scene"}, {"chapter_name", "The Storm"}, {"synopsis", "Boats are lost"}},
                      Json{{"action", "update_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 1}, {"synopsis", "New dawn"}},
                      Json{{"action", "update_chapter"}, {"chapter_name", "The Garden"}, {"new_name", "The Orchard"}}})},
        {"scene_moved.json",
         Json::array({Json{{"action", "move_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 2},
                           {"target_chapter", "The Garden"}, {"target_position", 1}},
                      Json{{"action", "move_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 2}, {"target_position", 1}}})},
        {"chapter_removed.json",
         Json::array({Json{{"action", "remove_chapter"}, {"chapter_name", "The Garden"}},
                      Json{{"action", "remove_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 3}},
                      Json{{"action", "remove_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 1}},
                      Json{{"action", "fly"}}})},
    };
    for (const Case& test : cases) {
        // Taken anew for each case, so a failure points to the batch that caused it.
        const std::string before = database_dump();
        Json result = manage_outline(Json{{"operations", test.operations}});
        EXPECT_EQ(database_dump(), before) << test.golden;
        // Stops here on failure, since the checks below read the data object.
        ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
        EXPECT_EQ(result["entity_id"], result["data"]["preview_id"]);
        std::vector<std::string> keys;
        for (const auto& [key, value] : result["data"].items()) keys.push_back(key);
        // The expected list is not alphabetical, so this also fixes the order in which the keys
        // are written.
        EXPECT_EQ(keys, (std::vector<std::string>{"preview_id", "book_id", "operations", "summary", "chapters"}));
        EXPECT_EQ(result["data"]["book_id"], book);
        // Equal ids get equal numbers, so the golden file still shows that entity_id and
        // preview_id agree.
        expect_golden(test.golden, without_ids(result.dump(2)) + "\n");
    }
}

}  // namespace
}  // namespace pagora::workspace::testing
