/*
 * Checks how books, chapters and scenes are read from the database, turned into JSON and sorted in
 * memory. The query tests insert rows directly with SQL, which lets them use odd ids, positions
 * and column types, and then compare the order, text or failure that comes back. The sorting tests
 * at the end need no database and work on records built in place. Both halves depend on position
 * order, but the scene lists group by chapter id rather than by where the chapter stands in its
 * book.
 */
#include "workspace/manuscript_fixture.h"
#include "json/record.h"
#include "workspace/structure_queries.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

using StructureQueries = ManuscriptTest;

TEST_F(StructureQueries, EmptyProjectGivesThreeEmptyLists) {
    EXPECT_EQ(json::dump(json::to_json(load_manuscript_tree(*db))), R"({"books":[],"chapters":[],"scenes":[]})");
}

TEST_F(StructureQueries, RecordsSerialiseWithTheirKeysInOrder) {
    // Columns left out here take the schema's defaults, which the expected text spells out. The
    // lone "[" in character_ids is not valid JSON, and it comes back unchanged because the column
    // is passed on as plain text.
    db->exec("INSERT INTO books (id, name, sort_order) VALUES ('b', '', 0);"
             "INSERT INTO chapters (id, book_id, name, chapter_type) VALUES ('c', 'b', 'Book Pages', 'front_matter');"
             "INSERT INTO scenes (id, chapter_id, manuscript_path, character_ids) VALUES ('s', 'c', 'manuscripts/s.md', '[');");
    EXPECT_EQ(json::dump(json::to_json(load_manuscript_tree(*db))),
              R"({"books":[{"id":"b","name":"","sort_order":0,"status":"draft","synopsis":"","concept":"","blurb":"",)"
              R"("word_count":0,"cover_image":""}],"chapters":[{"id":"c","book_id":"b","name":"Book Pages","sort_order":0,)"
              R"("chapter_type":"front_matter","summary":"","word_count":0}],"scenes":[{"id":"s","chapter_id":"c",)"
              R"("sort_order":0,"status":"draft","synopsis":"","outline_notes":"","pov_character_id":null,)"
              R"("location_id":null,"event_id":null,"event_position":"during","scene_type":"none","character_ids":"[",)"
              R"("item_ids":"[]","tags":"[]","word_count":0,"manuscript_path":"manuscripts/s.md","synopsis_stale":false}]})");
    ChapterWithScene pair{list_chapters(*db)[0], list_scenes(*db)[0]};
    EXPECT_EQ(json::to_json(pair).begin().key(), "chapter");
}

TEST_F(StructureQueries, OrdersByBookPositionAndByChapterIdText) {
    // Rows go in out of order so that insertion order cannot pass for sorting. Chapters follow
    // their book first, so z-late comes last although its position is 0. Scenes compare chapter
    // ids as text, so a-early comes before y-early despite positions 6 and 5. The soft-deleted
    // scene must not be listed at all.
    db->exec("INSERT INTO books (id, name, sort_order) VALUES ('late', 'Late', 1), ('early', 'Early', 0);"
             "INSERT INTO chapters (id, book_id, sort_order) VALUES ('z-late', 'late', 0), ('y-early', 'early', 5),"
             " ('a-early', 'early', 6);"
             "INSERT INTO scenes (id, chapter_id, sort_order) VALUES ('s1', 'y-early', 1), ('s2', 'y-early', 0),"
             " ('s3', 'a-early', 0), ('gone', 'a-early', 1);"
             "UPDATE scenes SET deleted_at = 'x' WHERE id = 'gone';");
    auto ids = [](const auto& records) {
        std::string out;
        for (const auto& record : records) out += record.id + " ";
        return out;
    };
    EXPECT_EQ(ids(list_books(*db)), "early late ");
    EXPECT_EQ(ids(list_chapters(*db)), "y-early a-early z-late ");
    EXPECT_EQ(ids(list_scenes(*db)), "s3 s2 s1 ");
    std::string outline_ids;
    for (const auto& row : select_scene_outlines(*db)) outline_ids += row.id + " ";
    EXPECT_EQ(outline_ids, "s3 s2 s1 ");
}

TEST_F(StructureQueries, StrictColumnsFailTheWholeListButTheStaleFlagIsLenient) {
    db->exec("INSERT INTO books (id, name) VALUES ('b', 'B');"
             "INSERT INTO chapters (id, book_id) VALUES ('c', 'b');"
             "INSERT INTO characters (id, name) VALUES ('ann', 'Ann');"
             "INSERT INTO scenes (id, chapter_id, sort_order, synopsis_stale, pov_character_id) VALUES"
             " ('real', 'c', 0, 2.5, 'ann'), ('text', 'c', 1, 'x', NULL), ('big', 'c', 2, 4294967296, NULL),"
             " ('seven', 'c', 3, 7, NULL);");
    std::string flags;
    for (const Scene& scene : list_scenes(*db)) flags += scene.synopsis_stale ? "1" : "0";
    // Only an integer that fits and is not zero counts as true. The real 2.5, the text 'x' and
    // 4294967296, which is 2^32 and too wide for 32 bits, all read as false without an error; 7
    // reads as true.
    EXPECT_EQ(flags, "0001");
    std::vector<SceneOutlineRow> outlines = select_scene_outlines(*db);
    // The outline carries the character's name rather than the id, and a scene with no such link
    // still gets a row, with an empty optional.
    EXPECT_EQ(outlines[0].pov_character_name, std::optional<std::string>("Ann"));
    EXPECT_EQ(outlines[1].pov_character_name, std::nullopt);
    EXPECT_TRUE(outlines[3].synopsis_stale);

    // Each case pairs a damaging statement with the list that has to fail on it and the exact
    // message. Column indexes count from 0, so cover_image, the ninth book column, is reported as
    // 8.
    struct Case {
        const char* corrupt;
        std::function<void()> read;
        const char* failure;
    };
    // Text columns convert numbers to text on the way in, so a blob is the wrong kind they can hold.
    const Case cases[] = {
        {"UPDATE books SET cover_image = x'00'", [&] { list_books(*db); },
         "Invalid project: Database error: Invalid column type Blob at index: 8, name: cover_image"},
        {"UPDATE chapters SET word_count = 3000000000", [&] { list_chapters(*db); },
         "Invalid project: Database error: Integer 3000000000 out of range at index 6"},
        {"UPDATE scenes SET status = x'41' WHERE id = 'big'", [&] { list_scenes(*db); },
         "Invalid project: Database error: Invalid column type Blob at index: 3, name: status"},
        {"UPDATE scenes SET sort_order = 2.5 WHERE id = 'seven'", [&] { select_scene_outlines(*db); },
         "Invalid project: Database error: Invalid column type Real at index: 2, name: sort_order"},
    };
    // Damage is not undone between cases, so their order matters. The blob in the status of 'big'
    // is still there when the outlines are read, and the failure expected then names sort_order,
    // so that query must not trip over the status first. Likewise 3000000000 exceeds the 32-bit
    // maximum of 2147483647 and is an error here, unlike in the stale flag.
    for (const Case& item : cases) {
        db->exec(item.corrupt);
        EXPECT_EQ(failure_of(item.read), item.failure) << item.corrupt;
    }
}

TEST(ManuscriptSorts, StableAscendingOnPosition) {
    std::vector<Scene> scenes;
    for (int position : {2, 0, -1, 1}) scenes.push_back(new_scene("s" + std::to_string(position), "c", position));
    sort_by_sort_order_352(scenes);
    EXPECT_EQ(scenes[0].id + scenes[1].id + scenes[2].id + scenes[3].id, "s-1s0s1s2");

    std::vector<Scene> equal;
    // Twenty-one equal positions make the list long enough to matter: an unstable sort may happen
    // to keep equal items in order when there are only a few.
    for (int index = 0; index < 21; ++index) equal.push_back(new_scene(std::to_string(index), "c", 0));
    equal.push_back(new_scene("first", "c", -5));
    std::vector<const Scene*> refs;
    // The pointers refer to elements of the vector, so nothing may be added to it once they are
    // taken; growth could move the elements and leave the pointers dangling.
    for (const Scene& scene : equal) refs.push_back(&scene);
    sort_refs_by_sort_order(refs);
    EXPECT_EQ(refs[0]->id, "first");
    for (int index = 0; index < 21; ++index) EXPECT_EQ(refs[index + 1]->id, std::to_string(index));

    std::vector<Chapter> chapters(3);
    chapters[0].id = "a", chapters[0].sort_order = 1;
    chapters[1].id = "b", chapters[1].sort_order = 0;
    chapters[2].id = "c", chapters[2].sort_order = 1;
    std::vector<const Chapter*> chapter_refs{&chapters[0], &chapters[1], &chapters[2]};
    // The pointer list is sorted and checked before the chapters themselves. Sorting the records
    // by value moves their contents between slots, after which the same pointers would show
    // different chapters.
    sort_by_sort_order_ref_120(chapter_refs);
    EXPECT_EQ(chapter_refs[0]->id + chapter_refs[1]->id + chapter_refs[2]->id, "bac");
    sort_by_sort_order_128(chapters);
    EXPECT_EQ(chapters[0].id + chapters[1].id + chapters[2].id, "bac");
}

}  // namespace
}  // namespace pagora::workspace::testing
