/*
 * Stores odd values in SQLite and compares what the row mappers make of them, either the mapped
 * records as JSON or the exact error text. The fixture creates the tables, and its read function
 * runs a query through a mapper and returns both outcomes as a string, so one comparison covers
 * success and failure. Mappers take columns by position, which ties each SELECT list here to the
 * order its mapper reads. Expected indexes count from 0; those for characters are looked up in the
 * field table, so they follow a change in its order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>

#include "base/app_error.h"
#include "database/access.h"
#include "database/chat_rows.h"
#include "database/db_test_support.h"
#include "database/records/story_fields.h"
#include "database/sql_utils.h"
#include "database/story_rows.h"
#include "json/record.h"

namespace pagora {
namespace {

using testing::ScratchDir;

/// The characters table's columns, in the order of its field table (and so of its SELECT list).
std::string character_column_list() {
    std::string out;
    for (const auto& row : db::character_fields().fields) {
        out += (out.empty() ? "" : ", ") + db::character_fields().stored(row);
    }
    return out;
}

/// The place of a character's field in its SELECT list, as the read's errors give it.
std::string character_index(std::string_view key) {
    const auto& table = db::character_fields();
    const auto* row = table.find(key);
    EXPECT_NE(row, nullptr) << key;
    // The distance from the start of the field array is the 0-based index. An unknown key gives
    // "?", which no error text contains as an index, so the comparison fails too.
    return row ? std::to_string(row - table.fields.data()) : "?";
}

/// One characters row as SQL values, a value for every column of the table: those given by key, the
/// others a plain row's ('c1', 'Ann', '[]', 'minor', then '').
std::string character_row(std::initializer_list<std::pair<std::string_view, std::string_view>> given = {}) {
    const std::pair<std::string_view, std::string_view> plain[] = {
        {"id", "'c1'"}, {"name", "'Ann'"}, {"aliases", "'[]'"}, {"role", "'minor'"}};
    std::string out;
    for (const auto& row : db::character_fields().fields) {
        // Later assignments win: the empty text gives way to the plain row's value, and that to a
        // given one. Values are SQL source, so text brings its own quotes while NULL, 7 or a CAST
        // go in bare: {"name", "7"} stores the integer 7 in place of 'Ann'.
        std::string_view value = "''";
        for (const auto& [key, sql] : plain) value = key == row.key ? sql : value;
        for (const auto& [key, sql] : given) value = key == row.key ? sql : value;
        out.append(out.empty() ? "(" : ",").append(value);
    }
    return out + ")";
}

/// A scratch database with loosely typed copies of the tables, so that any stored value can be
/// put where the schema would refuse it.
class RowMapping : public ::testing::Test {
protected:
    RowMapping() : db(dir / "rows.sqlite", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        // The columns spelled out here have no declared type, so SQLite keeps each value in the
        // storage class it was inserted with. With a REAL column, the text '3' for x would be
        // turned into 3.0 and the wrong-type case could not arise.
        db.exec(
            "PRAGMA synchronous = OFF;"
            "CREATE TABLE characters (" + character_column_list() + ");"
            "CREATE TABLE items (id, name, item_type, created_date, description, provenance, significance,"
            " requires_resolution, introduced_in_scene_id, resolved_in_scene_id, featured_image);"
            "CREATE TABLE events (id, timeline_id, name, description, sort_order, is_shared, event_date);"
            "CREATE TABLE timelines (id, name, sort_order, branch_from_event_id, extra);"
            "CREATE TABLE relationships (id, character_a_id, character_b_id, type, label, bidirectional, event_id,"
            " created_at);"
            "CREATE TABLE relationship_node_positions (character_id, x, y, pinned);"
            "CREATE TABLE chat_messages (id, group_id, role, content, token_count, created_at);"
            "CREATE TABLE message_feedback (id, message_id, rating, category, route_type, model, provider,"
            " tools_used, had_selections, had_mentions, sent, created_at);"
            "CREATE TABLE project_memories (id, category, content, source_group_id, created_at);"
            "CREATE TABLE chunks (source_path, chunk_index, content, metadata_json, collection);");
    }

public:
    /// The mapped list as JSON text, or the AppError's message.
    template <class Mapper>
    std::string read(const std::string& sql, Mapper mapper) {
        // Only AppError becomes text; any other exception leaves the function and fails the test.
        try {
            return json::dump(json::to_json(db::query_list(db, sql, mapper)));
        } catch (const AppError& error) {
            return error.message();
        }
    }

    // Declared before the database because members are built in this order and destroyed in
    // reverse: the folder exists when the file is opened, and the connection closes before the
    // folder object goes.
    ScratchDir dir;
    SQLite::Database db;
};

// Sorting by name puts the good row 'Ann' ahead of the bad row 'Bob', so one case can show that an
// error drops rows already mapped.
const std::string characters_query = "SELECT " + db::character_columns().list() + " FROM characters ORDER BY name";

TEST_F(RowMapping, ConversionFailuresGiveTheExactTexts) {
    struct Case {
        std::string setup;
        // Called with the fixture as an argument, which is why its read function is public: a
        // derived test class cannot reach protected members through a RowMapping reference.
        std::function<std::string(RowMapping&)> read;
        std::string expected;
    };
    auto characters = [](RowMapping& t) { return t.read(characters_query, db::row_to_character); };
    // sort_order must fit a signed 32-bit integer: 2147483648 is 2^31, one more than the largest,
    // and is refused. is_shared counts as true for a nonzero value such as 2.
    auto events = [](RowMapping& t) {
        return t.read("SELECT id, timeline_id, name, description, sort_order, is_shared, event_date FROM events "
                      "ORDER BY timeline_id, sort_order",
                      db::row_to_timeline_event);
    };
    // The LEFT JOINs keep a relationship whose character is gone and give NULL for the name.
    // SQLite sorts NULL first, so r2, with no character B, comes before r1. The bidirectional flag
    // is range checked: 4294967296 (2^32) is an error here.
    auto relationships = [](RowMapping& t) {
        return t.read("SELECT r.id, r.character_a_id, r.character_b_id, ca.name, cb.name, r.type, r.label, "
                      "r.bidirectional, r.event_id FROM relationships r LEFT JOIN characters ca ON ca.id = "
                      "r.character_a_id LEFT JOIN characters cb ON cb.id = r.character_b_id ORDER BY ca.name, cb.name",
                      db::row_to_relationship);
    };
    // requires_resolution accepts the 2^32 that bidirectional refuses, and reads it as true;
    // cutting it to its low 32 bits would give 0 and so false. NULL is still an error, while a
    // NULL featured_image becomes empty text through COALESCE.
    auto items = [](RowMapping& t) {
        return t.read("SELECT id, name, item_type, created_date, description, provenance, significance, "
                      "requires_resolution, introduced_in_scene_id, resolved_in_scene_id, COALESCE(featured_image, '') "
                      "FROM items ORDER BY name",
                      db::row_to_item);
    };
    // The default colour stands in only when json_extract gives NULL, as it does for '{}'. A
    // colour of 5 comes out as an integer and is refused. The column has no alias, so the error
    // names it by the whole expression.
    auto timelines = [](RowMapping& t) {
        return t.read("SELECT id, name, sort_order, branch_from_event_id, COALESCE(json_extract(extra, '$.color'), "
                      "'#60a5fa') FROM timelines ORDER BY sort_order",
                      db::row_to_timeline);
    };
    // token_count may be NULL, but a stored 12.5 is refused, not rounded.
    auto messages = [](RowMapping& t) {
        return t.read("SELECT id, group_id, role, content, token_count, created_at FROM chat_messages",
                      db::row_to_chat_message);
    };
    // An integer is accepted for a coordinate, so 3 reads as 3.0, but the text '3' is not
    // converted.
    auto positions = [](RowMapping& t) {
        return t.read("SELECT character_id, x, y, pinned FROM relationship_node_positions", db::row_to_node_position);
    };
    // Shared by all the failures below. A wrong type adds the type found, the index and the column
    // name; bad text adds the index and the byte position; a number out of range adds only its
    // value and the index.
    const std::string prefix = "Invalid project: Database error: ";
    // Both bad texts start with 41, the letter A, so the fault is at byte 1. In 41 C3 28, C3 opens
    // a two-byte character but 28 cannot continue it, which makes one invalid byte. In 41 E2 82,
    // the text ends inside a three-byte character, which is reported as incomplete.
    const Case cases[] = {
        {"INSERT INTO characters VALUES " + character_row({{"description", "NULL"}}), characters,
         prefix + "Invalid column type Null at index: " + character_index("description") + ", name: description"},
        // A later bad row discards the good rows before it.
        {"INSERT INTO characters VALUES " + character_row() + "," +
             character_row({{"id", "'c2'"}, {"name", "'Bob'"}, {"featured_image", "NULL"}}),
         characters,
         prefix + "Invalid column type Null at index: " + character_index("featured_image") + ", name: featured_image"},
        {"INSERT INTO characters VALUES " + character_row({{"name", "CAST(X'41C328' AS TEXT)"}}), characters,
         prefix + "Conversion error from type Text at index: " + character_index("name") +
             ", invalid utf-8 sequence of 1 bytes from index 1"},
        {"INSERT INTO characters VALUES " + character_row({{"name", "CAST(X'41E282' AS TEXT)"}}), characters,
         prefix + "Conversion error from type Text at index: " + character_index("name") +
             ", incomplete utf-8 byte sequence from index 1"},
        {"INSERT INTO characters VALUES " + character_row({{"name", "7"}}), characters,
         prefix + "Invalid column type Integer at index: " + character_index("name") + ", name: name"},
        {"INSERT INTO events VALUES ('e1','t1','Start','',2147483648,0,NULL)", events,
         prefix + "Integer 2147483648 out of range at index 4"},
        {"INSERT INTO events VALUES ('e1','t1','Start','',0,2,'1999')", events,
         R"([{"id":"e1","timeline_id":"t1","name":"Start","description":"","sort_order":0,"is_shared":true,"event_date":"1999"}])"},
        {"INSERT INTO relationships VALUES ('r1','a','b','friend','',4294967296,NULL,'')", relationships,
         prefix + "Integer 4294967296 out of range at index 7"},
        {"INSERT INTO relationships VALUES ('r1','a','b','friend','','yes',NULL,'')", relationships,
         prefix + "Invalid column type Text at index: 7, name: bidirectional"},
        // A missing character B gives no name, and its NULL name sorts first.
        {"INSERT INTO characters (id, name) VALUES ('a','Ann'),('b','Bob');"
         "INSERT INTO relationships VALUES ('r1','a','b','friend','',1,NULL,''),('r2','a','gone','rival','x',0,'e','')",
         relationships,
         R"([{"id":"r2","character_a_id":"a","character_b_id":"gone","character_a_name":"Ann","character_b_name":null,"type":"rival","label":"x","bidirectional":false,"event_id":"e"},)"
         R"({"id":"r1","character_a_id":"a","character_b_id":"b","character_a_name":"Ann","character_b_name":"Bob","type":"friend","label":"","bidirectional":true,"event_id":null}])"},
        {"INSERT INTO items VALUES ('i1','Key','','','','','',4294967296,NULL,'s1',NULL)", items,
         R"([{"id":"i1","name":"Key","item_type":"","created_date":"","description":"","provenance":"","significance":"","requires_resolution":true,"introduced_in_scene_id":null,"resolved_in_scene_id":"s1","featured_image":""}])"},
        {"INSERT INTO items VALUES ('i1','Key','','','','','',NULL,NULL,NULL,'')", items,
         prefix + "Invalid column type Null at index: 7, name: requires_resolution"},
        {"INSERT INTO timelines VALUES ('t1','Main',0,NULL,'{}'),('t2','B',1,'e1','{\"color\":\"#f472b6\"}')", timelines,
         R"([{"id":"t1","name":"Main","sort_order":0,"branch_from_event_id":null,"color":"#60a5fa"},)"
         R"({"id":"t2","name":"B","sort_order":1,"branch_from_event_id":"e1","color":"#f472b6"}])"},
        {"INSERT INTO timelines VALUES ('t1','Main',0,NULL,'{\"color\":5}')", timelines,
         prefix + "Invalid column type Integer at index: 4, name: COALESCE(json_extract(extra, '$.color'), '#60a5fa')"},
        {"INSERT INTO chat_messages VALUES ('m1','g','user','hi',1500,'t'),('m2','g','user','hi',NULL,'t')", messages,
         R"([{"id":"m1","group_id":"g","role":"user","content":"hi","token_count":1500,"created_at":"t"},)"
         R"({"id":"m2","group_id":"g","role":"user","content":"hi","token_count":null,"created_at":"t"}])"},
        {"INSERT INTO chat_messages VALUES ('m1','g','user','hi',12.5,'t')", messages,
         prefix + "Invalid column type Real at index: 4, name: token_count"},
        {"INSERT INTO relationship_node_positions VALUES ('c', 3, 2.5, 7)", positions,
         R"([{"character_id":"c","x":3.0,"y":2.5,"pinned":true}])"},
        {"INSERT INTO relationship_node_positions VALUES ('c', '3', 2.5, 0)", positions,
         prefix + "Invalid column type Text at index: 1, name: x"},
    };
    for (const Case& test : cases) {
        // All cases share one database, so the rows of the case before must go, or they would join
        // this one's result.
        db.exec("DELETE FROM characters; DELETE FROM items; DELETE FROM events; DELETE FROM timelines;"
                "DELETE FROM relationships; DELETE FROM relationship_node_positions; DELETE FROM chat_messages");
        db.exec(test.setup);
        EXPECT_EQ(test.read(*this), test.expected) << test.setup;
    }
}

TEST_F(RowMapping, ShortRowAndEmptyTable) {
    EXPECT_EQ(read(characters_query, db::row_to_character), "[]");
    db.exec("INSERT INTO characters (id, name) VALUES ('c', 'n')");
    // aliases was left out of the insert and is NULL. The error is about index 2, not the absent
    // index 3, so columns are read in order and their number is not checked beforehand.
    EXPECT_EQ(read("SELECT id, name, aliases FROM characters", db::row_to_character),
              "Invalid project: Database error: Invalid column type Null at index: 2, name: aliases");
    // '[' is not valid JSON, yet it passes as text here, so the reader gets as far as index 3,
    // which the query lacks.
    db.exec("UPDATE characters SET aliases = '['");
    EXPECT_EQ(read("SELECT id, name, aliases FROM characters", db::row_to_character),
              "Invalid project: Database error: Invalid column index: 3");
    EXPECT_EQ(read("SELECT id, name FROM characters", db::row_to_character),
              "Invalid project: Database error: Invalid column index: 2");
}

TEST_F(RowMapping, FeedbackMemoryAndChunkRows) {
    // The three chunks differ in metadata: an object, text that does not parse because its key has
    // no quotes, and an array. The first and last are kept as they are; the second reads as null
    // without failing the row.
    db.exec("INSERT INTO message_feedback VALUES ('f','m','up',NULL,'chat',NULL,'ollama','[\"a\"]',0,0,1,'t');"
            "INSERT INTO project_memories VALUES ('p','note','x',NULL,'t');"
            "INSERT INTO chunks VALUES ('s.md', 2, 'text', '{\"scene_id\":\"s\"}', 'scenes'),"
            "('t.md', 0, 'more', '{bad: 1}', 'scenes'), ('u.md', 1, 'x', '[1,2]', 'notes');");
    EXPECT_EQ(read("SELECT id, message_id, rating, category, route_type, model, provider, tools_used, had_selections, "
                   "had_mentions, sent, created_at FROM message_feedback",
                   db::row_to_message_feedback),
              R"([{"id":"f","message_id":"m","rating":"up","category":null,"route_type":"chat","model":null,)"
              R"("provider":"ollama","tools_used":"[\"a\"]","had_selections":false,"had_mentions":false,"sent":true,"created_at":"t"}])");
    EXPECT_EQ(read("SELECT id, category, content, source_group_id, created_at FROM project_memories",
                   db::row_to_project_memory),
              R"([{"id":"p","category":"note","content":"x","source_group_id":null,"created_at":"t"}])");
    auto chunks = db::query_list(db, "SELECT source_path, chunk_index, content, metadata_json, collection FROM chunks "
                                     "ORDER BY source_path",
                                 db::row_to_chunk);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(json::dump(chunks[0].metadata), R"({"scene_id":"s"})");
    EXPECT_TRUE(chunks[1].metadata.is_null());
    EXPECT_EQ(json::dump(chunks[2].metadata), "[1,2]");
    EXPECT_EQ(chunks[2].collection, "notes");
    // The query selects no score, so this value comes from the mapper.
    EXPECT_EQ(chunks[0].score, 1.0f);
    // A bad metadata_json is reported before a bad source_path.
    db.exec("INSERT INTO chunks VALUES (NULL, 0, 'x', NULL, 'c')");
    // Unlike text that does not parse, a NULL metadata_json is an error. The new row also has a
    // NULL source_path at index 0, yet index 3 is reported.
    EXPECT_EQ(read("SELECT source_path, chunk_index, content, metadata_json, collection FROM chunks",
                   [](const db::Row& row) { return db::row_to_chunk(row).content; }),
              "Invalid project: Database error: Invalid column type Null at index: 3, name: metadata_json");
    // The WHERE drops the row with the NULL source_path added above. Otherwise collection 'c'
    // would appear with one chunk and no files, since COUNT(DISTINCT) skips NULL.
    EXPECT_EQ(read("SELECT collection, COUNT(*) as chunk_count, COUNT(DISTINCT source_path) as file_count FROM chunks "
                   "WHERE source_path IS NOT NULL GROUP BY collection ORDER BY collection",
                   db::row_to_collection_stats),
              R"([{"collection":"notes","chunk_count":1,"file_count":1},{"collection":"scenes","chunk_count":2,"file_count":2}])");
}

TEST_F(RowMapping, CanonSuggestionRows) {
    db.exec("CREATE TABLE t (id, name, sub); INSERT INTO t VALUES ('e','Battle',NULL), ('f','Feast','Main')");
    // Both mappers read the same three columns and add their own entity_type. They differ on a
    // NULL third column: the event mapper gives an empty subtitle, the item mapper an error.
    EXPECT_EQ(read("SELECT id, name, sub FROM t ORDER BY id", db::read_event_entity_row),
              R"([{"id":"e","name":"Battle","subtitle":"","entity_type":"event"},)"
              R"({"id":"f","name":"Feast","subtitle":"Main","entity_type":"event"}])");
    EXPECT_EQ(read("SELECT id, name, sub FROM t ORDER BY id", db::read_item_entity_row),
              "Invalid project: Database error: Invalid column type Null at index: 2, name: sub");
    db.exec("UPDATE t SET sub = 'Sword'");
    EXPECT_EQ(read("SELECT id, name, sub FROM t WHERE id = 'e'", db::read_item_entity_row),
              R"([{"id":"e","name":"Battle","subtitle":"Sword","entity_type":"item"}])");
}

TEST_F(RowMapping, LenientFlagReadsFalseOnAnyFailure) {
    // In order: NULL, text, 2^32, a nonzero integer, zero and a real. The untyped column keeps '1'
    // as text and 2.0 as a real, so neither counts as an integer.
    db.exec("CREATE TABLE s (v); INSERT INTO s VALUES (NULL), ('1'), (4294967296), (7), (0), (2.0)");
    // Each string holds the flag of column 0, then that of column 5, which the query does not
    // have. Only the 7 gives a 1, and the absent column reads as false instead of throwing.
    auto flags = db::query_list(db, "SELECT v FROM s ORDER BY rowid", [](const db::Row& row) {
        return std::to_string(row.lenient_flag32(0)) + std::to_string(row.lenient_flag32(5));
    });
    EXPECT_EQ(flags, (std::vector<std::string>{"00", "00", "00", "10", "00", "00"}));
}

}  // namespace
}  // namespace pagora
