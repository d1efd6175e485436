// A record's column table writes it as well as reads it: INSERT and UPDATE with their binds, for a record of
// the test's own and for the story records.
#include <gtest/gtest.h>

#include <stdexcept>

#include "bible/entity_operations.h"
#include "database/access.h"
#include "database/columns.h"
#include "database/connection.h"
#include "database/db_test_support.h"
#include "database/row_writes_fixture.h"
#include "json/record.h"

using pagora::bible::insert_character_row;
using pagora::bible::select_character_by_name;
using pagora::bible::update_character_row;
using pagora::db::Character;
using pagora::db::init_or_migrate_database;
namespace pagora {
namespace {

using testing::Note;
using testing::note_columns;
using testing::ScratchDir;

TEST(RowWrites, StatementsComeFromTheColumnTable) {
    // The id is ?1 and is used only in the WHERE; the other columns are numbered in table order.
    // image is a kept column and length a computed one, so neither is set, while updated_at is
    // added although the table does not list it.
    EXPECT_EQ(note_columns().update("notes").sql,
              "UPDATE notes SET title = ?2, body = ?3, rank = ?4, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
              "WHERE id = ?1");
    // The caller's order does not matter: {"body", "id"} comes out in table order, with id as ?1.
    // body is written under its plain name, without the COALESCE it is read through.
    EXPECT_EQ(note_columns().insert("notes", {"body", "id"}).sql, "INSERT INTO notes (id, body) VALUES (?1, ?2)");
    EXPECT_EQ(note_columns().insert("notes", {"id", "image"}).sql, "INSERT INTO notes (id, image) VALUES (?1, ?2)");
    // A computed column and an unknown name are both refused when the statement is built, before a
    // database is involved.
    EXPECT_THROW(note_columns().insert("notes", {"id", "length"}), std::logic_error);
    EXPECT_THROW(note_columns().insert("notes", {"id", "colour"}), std::logic_error);

    ScratchDir dir;
    SQLite::Database db(dir / "notes.sqlite", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE notes (id TEXT, title TEXT DEFAULT 'untitled', body TEXT, rank INTEGER, image TEXT, "
            "updated_at TEXT)");
    Note note{"n1", "ignored", "First", std::nullopt, "ignored", 0};
    // The record's title is not bound, because only the listed columns take part. The result is
    // the number of rows written.
    EXPECT_EQ(db::run_write(db, note_columns().insert("notes", {"id", "body"}), note), 1);
    auto read = [&] {
        return db::single(db, "SELECT " + note_columns().list() + " FROM notes", note_columns());
    };
    Note stored = read();
    EXPECT_EQ(stored.title, "untitled");  // a column the insert leaves out keeps its default
    EXPECT_EQ(stored.body, "First");
    EXPECT_FALSE(stored.rank.has_value());

    db.exec("UPDATE notes SET image = 'cover.png'");
    Note changed{"n1", "Second", "Longer text", 7, "other.png", 0};
    EXPECT_EQ(db::run_write(db, note_columns().update("notes"), changed), 1);
    stored = read();
    EXPECT_EQ(stored.title, "Second");
    EXPECT_EQ(stored.body, "Longer text");
    EXPECT_EQ(stored.rank, 7);
    EXPECT_EQ(stored.image, "cover.png");  // kept by the update
    // Computed by SQLite from the new body, "Longer text" (6 + 1 + 4), not taken from the 0 in the
    // record.
    EXPECT_EQ(stored.length, 11);
}

TEST(RowWrites, StoryRecordsRoundTripThroughTheirTables) {
    ScratchDir dir;
    SQLite::Database db = init_or_migrate_database(dir / "project.sqlite");
    Character character = insert_character_row(db, "Mara", "protagonist");
    // Sets the image behind the record's back, so that the update below can be seen to leave it
    // alone.
    db.exec("UPDATE characters SET featured_image = 'mara.png'");
    character.aliases = R"(["M"])";
    character.description = "d";
    character.appearance = "a";
    character.personality = "p";
    character.speaking_style = "s";
    character.backstory = "b";
    character.goals = "g";
    character.strengths = "st";
    character.weaknesses = "w";
    character.arc_notes = "arc";
    character.featured_image = "elsewhere.png";
    update_character_row(db, character);
    std::optional<Character> stored = select_character_by_name(db, "Mara");
    ASSERT_TRUE(stored.has_value());
    // The update must have ignored "elsewhere.png", so the expected record takes the image set by
    // SQL before the two are compared.
    character.featured_image = "mara.png";
    // Comparing the JSON covers each field in the record's JSON table at once, including the id
    // given by the insert.
    EXPECT_EQ(json::dump(json::to_json(*stored)), json::dump(json::to_json(character)));
    EXPECT_FALSE(db.execAndGet("SELECT updated_at FROM characters").getString().empty());
}

}  // namespace
}  // namespace pagora
