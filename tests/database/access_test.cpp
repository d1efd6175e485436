/*
 * Runs the SQL helpers against real SQLite files made by init_or_migrate_database and pins both
 * their results and their exact failure texts. The fixture seeds one book with three chapters for
 * each test, so the expected positions and names below follow from those rows. Failures are turned
 * into strings by failure_of and compared whole, which makes the wording of each message part of
 * the contract. The last test builds its own database, because it also alters the schema.
 */
#include <gtest/gtest.h>

#include "base/app_error.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/db_test_support.h"
#include "database/project_layout.h"
#include "database/sql_utils.h"

using pagora::db::init_or_migrate_database;

namespace pagora {
namespace {

using testing::ScratchDir;

// Returns the message of an AppError, or a fixed text that matches no expected message, so a
// missing failure shows up as an ordinary string mismatch. Exceptions of other types pass through
// and fail the test.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& error) {
        return error.message();
    }
    return "no failure";
}

class Access : public ::testing::Test {
protected:
    Access() : db(init_or_migrate_database(dir / "database.sqlite")) {
        db.exec("INSERT INTO books (id, name) VALUES ('b', 'Book');"
                "INSERT INTO chapters (id, book_id, name, sort_order) VALUES ('c1','b','One',0),('c2','b','Two',1),"
                "('c3','b','Three',2)");
    }
    // Must stay declared before db: the initialiser of db uses dir, and reverse destruction closes
    // the connection before dir goes away.
    ScratchDir dir;
    SQLite::Database db;
};

TEST_F(Access, SingleRowLookupsAndStatementRules) {
    auto name = [](const db::Row& row) { return row.text(0); };
    EXPECT_EQ(db::query_one(db, "SELECT name FROM chapters WHERE id = ?1", name, "c2"), "Two");
    // An empty result is an error for query_one but an empty optional for query_optional.
    EXPECT_EQ(failure_of([&] { db::query_one(db, "SELECT name FROM chapters WHERE id = ?1", name, "nope"); }),
              "Invalid project: Database error: Query returned no rows");
    EXPECT_FALSE(db::query_optional(db, "SELECT name FROM chapters WHERE id = ?1", name, "nope").has_value());
    EXPECT_EQ(failure_of([&] { db::execute(db, "SELECT name FROM chapters"); }),
              "Invalid project: Database error: Execute returned results - did you mean to call query?");
    // The highest placeholder, ?2, sets the needed count to two, and a single bound value is
    // refused instead of leaving the other NULL.
    EXPECT_EQ(failure_of([&] { db::execute(db, "UPDATE chapters SET name = ?2 WHERE id = ?1", "c1"); }),
              "Invalid project: Database error: Wrong number of parameters passed to query. Got 1, needed 2");
    EXPECT_EQ(failure_of([&] { db::execute(db, "UPDATE nowhere SET x = 1"); }),
              "Invalid project: Database error: no such table: nowhere");
    // An id that matches nothing changes nothing and is no error.
    EXPECT_EQ(db::execute(db, "UPDATE chapters SET name = ?2 WHERE id = ?1", "ghost", "x"), 0);
    // An empty optional is bound as NULL, not as empty text, which is why the NOT NULL constraint
    // fires.
    EXPECT_EQ(failure_of([&] {
                  db::execute(db, "UPDATE chapters SET summary = ?2 WHERE id = ?1", "c1", std::optional<std::string>());
              }),
              "Invalid project: Database error: NOT NULL constraint failed: chapters.summary");
    // One more than the query's value: the highest sort_order is 2, giving 3. For the unknown book
    // COALESCE turns the missing maximum into -1, giving 0.
    EXPECT_EQ(db::next_position(db, "SELECT COALESCE(MAX(sort_order), -1) FROM chapters WHERE book_id = ?1", "b"), 3);
    EXPECT_EQ(db::next_position(db, "SELECT COALESCE(MAX(sort_order), -1) FROM chapters WHERE book_id = ?1", "x"), 0);
    // The caller's template replaces the usual "Database error" wording, with SQLite's own message
    // put in place of the braces.
    EXPECT_EQ(failure_of([&] {
                  db::with_error_text("Failed to list chat groups: {}", [&] { return db::run(db, "SELECT nope"); });
              }),
              "Invalid project: Failed to list chat groups: no such column: nope");
}

TEST_F(Access, TransactionsCommitOrChangeNothing) {
    // The second insert throws before commit is reached, so leaving the scope must also undo the
    // update that had succeeded.
    EXPECT_EQ(failure_of([&] {
                  db::Transaction transaction(db);
                  db::execute(db, "UPDATE chapters SET name = 'changed' WHERE id = 'c1'");
                  db::execute(db, "INSERT INTO chapters (id, book_id) VALUES ('c9', 'no-such-book')");
                  transaction.commit();
              }),
              "Invalid project: Database error: FOREIGN KEY constraint failed");
    EXPECT_EQ(testing::one_string(db, "SELECT name FROM chapters WHERE id = 'c1'"), "One");
    {
        db::Transaction outer(db);
        db::execute(db, "UPDATE chapters SET name = 'outer' WHERE id = 'c1'");
        {
            // Opened while outer is still active and left uncommitted: c2 returns to "Two", while
            // the change to c1 survives for outer to commit.
            db::Transaction inner(db);
            db::execute(db, "UPDATE chapters SET name = 'inner' WHERE id = 'c2'");
        }  // rolled back alone
        outer.commit();
    }
    EXPECT_EQ(testing::strings(db, "SELECT name FROM chapters ORDER BY sort_order"),
              (std::vector<std::string>{"outer", "Two", "Three"}));

    // Each id receives its index in the list: c3 gets 0 and c1 gets 2. The unknown id still uses
    // up index 1, and c2, not listed, keeps its old 1.
    db::reorder_by_list(db, "UPDATE chapters SET sort_order = ?2 WHERE id = ?1", {"c3", "ghost", "c1"});
    EXPECT_EQ(testing::strings(db, "SELECT id || ':' || sort_order FROM chapters ORDER BY id"),
              (std::vector<std::string>{"c1:2", "c2:1", "c3:0"}));
}

TEST_F(Access, LikePatternsMatchNamesLiterally) {
    db.exec("INSERT INTO characters (id, name) VALUES ('1', '100% Joe'), ('2', '1000 Joe'), ('3', 'a_b'), ('4', 'axb'),"
            "('5', 'back\\slash')");
    auto ids = [&](const std::string& typed) {
        return db::query_list(db, "SELECT id FROM characters WHERE name LIKE ?1 ESCAPE '\\' ORDER BY id",
                              db::read_text_column0, db::like_contains(typed));
    };
    // Unescaped, the percent sign would act as a wildcard and row 2 would match too; likewise a
    // bare underscore would match every name.
    EXPECT_EQ(ids("0%"), std::vector<std::string>{"1"});
    EXPECT_EQ(ids("_"), std::vector<std::string>{"3"});
    EXPECT_EQ(ids("k\\s"), std::vector<std::string>{"5"});
    // LIKE ignores case for ASCII letters, so both Joe rows are found.
    EXPECT_EQ(ids("JOE").size(), 2u);
}

TEST(SqlUtilities, InspectionAndColumnsByTable) {
    ScratchDir dir;
    SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
    db.exec("CREATE VIEW v AS SELECT 1; CREATE TABLE tv (id TEXT, featured_image_old TEXT)");
    EXPECT_TRUE(db::table_exists(db, "scenes"));
    // The lookup is case-sensitive, although SQLite itself resolves table names without regard to
    // case. Views and indexes do not count as tables.
    EXPECT_FALSE(db::table_exists(db, "Scenes"));
    EXPECT_FALSE(db::table_exists(db, "v"));
    EXPECT_FALSE(db::table_exists(db, "idx_scenes_chapter"));
    EXPECT_TRUE(db::table_sql_contains(db, "relationships", "'spouse'"));
    EXPECT_FALSE(db::table_sql_contains(db, "nowhere", "id"));

    db::ensure_column(db, "tv", "featured_image", "TEXT NOT NULL DEFAULT ''");  // found inside a longer name
    // An added column would have brought its default clause into the stored table text, so its
    // absence shows that nothing was added.
    EXPECT_FALSE(db::table_sql_contains(db, "tv", "DEFAULT ''"));
    db::ensure_column(db, "books", "cover_image", "TEXT NOT NULL DEFAULT ''");
    db::ensure_column(db, "books", "cover_image", "TEXT NOT NULL DEFAULT ''");
    EXPECT_EQ(testing::count(db, "SELECT count(*) FROM pragma_table_info('books') WHERE name = 'cover_image'"), 1);
    EXPECT_EQ(failure_of([&] { db::ensure_column(db, "nowhere", "x", "TEXT"); }),
              "Invalid project: v8: add nowhere.x: no such table: nowhere");

    // A batch stops at the failing statement without undoing earlier ones: a1 stays and a3 is not
    // reached.
    EXPECT_THROW(db::run_batch(db, "CREATE TABLE a1 (x); CREATE TABLE a1 (x); CREATE TABLE a3 (x);"), db::Error);
    EXPECT_TRUE(db::table_exists(db, "a1"));
    EXPECT_FALSE(db::table_exists(db, "a3"));

    db.exec("CREATE TABLE paths (p); INSERT INTO paths VALUES ('a'), (NULL), (3), ('b')");
    db::Statement query(db, "SELECT p FROM paths ORDER BY rowid");
    // Rows that hold no text are skipped. The column has no declared type, so 3 stays an integer
    // and is dropped along with the NULL.
    EXPECT_EQ(db::query_string_list(query), (std::vector<std::string>{"a", "b"}));

    db.exec("INSERT INTO characters (id, name) VALUES ('a', 'A'), ('b', 'B');"
            "INSERT INTO relationships (id, character_a_id, character_b_id, type, label) VALUES ('r', 'a', 'b', 'ally', 'x')");
    auto summaries = db::query_list(db, "SELECT id, type, label, bidirectional FROM relationships",
                                    db::read_text_triple_row);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].type, "ally");
    EXPECT_TRUE(summaries[0].bidirectional);
    EXPECT_EQ(failure_of([&] { db::query_list(db, "SELECT id, type, label, NULL FROM relationships", db::read_text_triple_row); }),
              "Invalid project: Database error: Invalid column type Null at index: 3, name: NULL");
}

}  // namespace
}  // namespace pagora
