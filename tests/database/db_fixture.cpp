/*
 * Builds project databases in older layouts for tests, and captures log output. Old layouts are
 * reached from two directions: either the first schema is carried upward by fixed SQL steps, or
 * the present creation script is run and later additions are taken away again. Both ways load the
 * same sample rows and write the version stamp last, so a test can compare the data before and
 * after a migration. The connections used here are plain ones that run no migration and are closed
 * when each builder returns. Log capture works by lending a sink to the database loggers for the
 * lifetime of one object.
 */
#include "database/db_fixtures.h"

#include <algorithm>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "base/logging.h"
#include "database/schema.h"
#include "database/sql_utils.h"

namespace pagora::testing {

// The layout at version 1, including its own stamp. It is kept as literal text so that changes to
// the creation script cannot alter it. The CREATE statements have no IF NOT EXISTS, so it needs an
// empty database. Some tables refer to others defined further down, such as scenes to characters,
// and timelines and events refer to each other; SQLite accepts this because it looks up foreign
// key targets when rows change, not when a table is created.
const char* v1_schema = R"sql(
CREATE TABLE books (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT 'Untitled Book', sort_order INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'draft', published INTEGER NOT NULL DEFAULT 0, synopsis TEXT NOT NULL DEFAULT '',
  word_count INTEGER NOT NULL DEFAULT 0, extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '2020-01-01T00:00:00.000Z',
  updated_at TEXT NOT NULL DEFAULT '2020-01-01T00:00:00.000Z');
CREATE TABLE chapters (id TEXT PRIMARY KEY, book_id TEXT NOT NULL REFERENCES books(id) ON DELETE CASCADE,
  name TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0, summary TEXT NOT NULL DEFAULT '',
  word_count INTEGER NOT NULL DEFAULT 0, extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT '');
CREATE INDEX idx_chapters_book ON chapters(book_id, sort_order);
CREATE TABLE scenes (id TEXT PRIMARY KEY, chapter_id TEXT NOT NULL REFERENCES chapters(id) ON DELETE CASCADE,
  sort_order INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'draft', synopsis TEXT NOT NULL DEFAULT '',
  outline_notes TEXT NOT NULL DEFAULT '', pov_character_id TEXT REFERENCES characters(id) ON DELETE SET NULL,
  location_id TEXT REFERENCES locations(id) ON DELETE SET NULL, word_count INTEGER NOT NULL DEFAULT 0,
  manuscript_path TEXT NOT NULL DEFAULT '', extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT '');
CREATE INDEX idx_scenes_chapter ON scenes(chapter_id, sort_order);
CREATE TABLE characters (id TEXT PRIMARY KEY, name TEXT NOT NULL, aliases TEXT NOT NULL DEFAULT '[]',
  role TEXT NOT NULL DEFAULT 'supporting' CHECK (role IN ('protagonist', 'antagonist', 'supporting', 'minor', 'mentioned')),
  description TEXT NOT NULL DEFAULT '', appearance TEXT NOT NULL DEFAULT '', personality TEXT NOT NULL DEFAULT '',
  speaking_style TEXT NOT NULL DEFAULT '', backstory TEXT NOT NULL DEFAULT '', goals TEXT NOT NULL DEFAULT '',
  arc_notes TEXT NOT NULL DEFAULT '', canon_path TEXT NOT NULL DEFAULT '', extra TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE locations (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',
  mood TEXT NOT NULL DEFAULT '', sensory TEXT NOT NULL DEFAULT '', history TEXT NOT NULL DEFAULT '',
  canon_path TEXT NOT NULL DEFAULT '', extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE items (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',
  provenance TEXT NOT NULL DEFAULT '', significance TEXT NOT NULL DEFAULT '', canon_path TEXT NOT NULL DEFAULT '',
  extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE timelines (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0,
  branch_from_event_id TEXT REFERENCES events(id) ON DELETE SET NULL, extra TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE events (id TEXT PRIMARY KEY, timeline_id TEXT NOT NULL REFERENCES timelines(id) ON DELETE CASCADE,
  name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0,
  is_shared INTEGER NOT NULL DEFAULT 0, extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT '');
CREATE INDEX idx_events_timeline ON events(timeline_id, sort_order);
CREATE TABLE relationships (id TEXT PRIMARY KEY,
  character_a_id TEXT NOT NULL REFERENCES characters(id) ON DELETE CASCADE,
  character_b_id TEXT NOT NULL REFERENCES characters(id) ON DELETE CASCADE,
  type TEXT NOT NULL DEFAULT 'custom' CHECK (type IN ('sibling', 'romantic', 'mentor', 'rival', 'ally', 'friend', 'parent', 'child', 'enemy', 'custom')),
  label TEXT NOT NULL DEFAULT '', bidirectional INTEGER NOT NULL DEFAULT 1,
  event_id TEXT REFERENCES events(id) ON DELETE SET NULL, created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE plot_threads (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'planted' CHECK (status IN ('planted', 'developing', 'resolved', 'abandoned')),
  extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE knowledge_entries (id TEXT PRIMARY KEY,
  entity_type TEXT NOT NULL CHECK (entity_type IN ('character', 'location', 'item', 'world')), entity_id TEXT NOT NULL,
  event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE, content TEXT NOT NULL DEFAULT '',
  extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE scene_event_links (scene_id TEXT NOT NULL REFERENCES scenes(id) ON DELETE CASCADE,
  event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
  position TEXT NOT NULL DEFAULT 'during' CHECK (position IN ('before', 'during', 'after')), PRIMARY KEY (scene_id, event_id));
CREATE TABLE scene_characters (scene_id TEXT NOT NULL REFERENCES scenes(id) ON DELETE CASCADE,
  character_id TEXT NOT NULL REFERENCES characters(id) ON DELETE CASCADE, PRIMARY KEY (scene_id, character_id));
CREATE TABLE plot_thread_scenes (plot_thread_id TEXT NOT NULL REFERENCES plot_threads(id) ON DELETE CASCADE,
  scene_id TEXT NOT NULL REFERENCES scenes(id) ON DELETE CASCADE, PRIMARY KEY (plot_thread_id, scene_id));
CREATE TABLE plot_thread_dependencies (thread_id TEXT NOT NULL REFERENCES plot_threads(id) ON DELETE CASCADE,
  depends_on_id TEXT NOT NULL REFERENCES plot_threads(id) ON DELETE CASCADE, PRIMARY KEY (thread_id, depends_on_id));
CREATE TABLE chat_groups (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT 'brainstorm' CHECK (category IN ('chapter', 'scene', 'event', 'backstory', 'brainstorm', 'research')),
  event_id TEXT REFERENCES events(id) ON DELETE SET NULL, system_prompt TEXT NOT NULL DEFAULT '',
  extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');
CREATE TABLE chat_messages (id TEXT PRIMARY KEY, group_id TEXT NOT NULL REFERENCES chat_groups(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('user', 'assistant', 'system')), content TEXT NOT NULL DEFAULT '',
  token_count INTEGER, created_at TEXT NOT NULL DEFAULT '');
CREATE TABLE chat_memories (id TEXT PRIMARY KEY, group_id TEXT NOT NULL REFERENCES chat_groups(id) ON DELETE CASCADE,
  summary TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL DEFAULT '');
CREATE TABLE world_entries (id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL DEFAULT 'general',
  content TEXT NOT NULL DEFAULT '', canon_path TEXT NOT NULL DEFAULT '', extra TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');
CREATE INDEX idx_knowledge_entity ON knowledge_entries(entity_type, entity_id);
CREATE INDEX idx_knowledge_event ON knowledge_entries(event_id);
CREATE INDEX idx_messages_group ON chat_messages(group_id, created_at);
CREATE INDEX idx_memories_group ON chat_memories(group_id);
CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO schema_meta VALUES ('schema_version', '1');
)sql";

// Rows shared by the old and newer layouts. Most inserts name their columns, so columns added
// later fall back to their defaults. The link tables, such as scene_characters, are filled by
// position, so a further column in one of them would break its insert. Parents come before
// children, which lets the text load with foreign keys enforced or not. In the books rows
// created_at and updated_at differ by one millisecond, so a migration that mixed them up would
// show. Scene s2 has no character or location, which covers the NULL case beside s1.
const char* sample_rows = R"sql(
INSERT INTO books (id, name, sort_order, status, published, synopsis, word_count, extra, created_at, updated_at)
  VALUES ('b1', 'First', 0, 'draft', 1, 'Syn', 1200, '{"k":1}', '2021-02-03T04:05:06.789Z', '2021-02-03T04:05:06.790Z'),
         ('b2', 'Second', 1, 'final', 0, '', 0, '{}', '2021-02-03T04:05:06.789Z', '2021-02-03T04:05:06.790Z');
INSERT INTO chapters (id, book_id, name, sort_order) VALUES ('c1', 'b1', 'Opening', 0), ('c2', 'b1', 'Middle', 1),
  ('c3', 'b2', 'Only', 0);
INSERT INTO characters (id, name, role, description) VALUES ('ch1', 'Ann', 'protagonist', 'Brave'), ('ch2', 'Bob', 'minor', '');
INSERT INTO locations (id, name) VALUES ('l1', 'Harbour');
INSERT INTO timelines (id, name, sort_order) VALUES ('t1', 'Main', 0);
INSERT INTO events (id, timeline_id, name, sort_order) VALUES ('e1', 't1', 'Start', 0), ('e2', 't1', 'End', 1);
INSERT INTO scenes (id, chapter_id, sort_order, pov_character_id, location_id, manuscript_path)
  VALUES ('s1', 'c1', 0, 'ch1', 'l1', 'manuscripts/s1.md'), ('s2', 'c2', 0, NULL, NULL, 'manuscripts/s2.md');
INSERT INTO items (id, name, description) VALUES ('i1', 'Key', 'Old');
INSERT INTO relationships (id, character_a_id, character_b_id, type, label) VALUES ('r1', 'ch1', 'ch2', 'friend', 'pals');
INSERT INTO knowledge_entries (id, entity_type, entity_id, event_id, content) VALUES ('k1', 'character', 'ch1', 'e1', 'knows');
INSERT INTO scene_characters VALUES ('s1', 'ch1');
INSERT INTO scene_event_links VALUES ('s1', 'e1', 'after');
INSERT INTO plot_threads (id, name) VALUES ('p1', 'Heist'), ('p2', 'Love');
INSERT INTO plot_thread_scenes VALUES ('p1', 's1');
INSERT INTO plot_thread_dependencies VALUES ('p2', 'p1');
INSERT INTO chat_groups (id, name, event_id) VALUES ('g1', 'Ideas', 'e2');
INSERT INTO chat_messages (id, group_id, role, content, token_count) VALUES ('m1', 'g1', 'user', 'hi', 3);
INSERT INTO chat_memories (id, group_id, summary) VALUES ('cm1', 'g1', 'short');
INSERT INTO world_entries (id, name, category, content) VALUES ('w1', 'Magic', 'magic', 'rules');
)sql";

// Opens or creates the file without the normal opening routine, so no layout is created, migrated
// or stamped behind the builder's back.
SQLite::Database raw_database(const std::filesystem::path& path) {
    return SQLite::Database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

// Changes an existing stamp and does not insert one, so the schema_version row must already be
// there. The value is text, as the column stores it.
void set_version(SQLite::Database& db, const std::string& version) {
    db::execute_with_text_param(db, "UPDATE schema_meta SET value = ?1 WHERE key = 'schema_version'", version);
}

// Needs no call to set_version, because the schema text inserts the stamp 1 itself. The path must
// not already hold these tables.
void make_v1_database(const std::filesystem::path& path) {
    SQLite::Database db = raw_database(path);
    db::run_batch(db, v1_schema);
    db::run_batch(db, sample_rows);
}

// Carries version 1 forward step by step and accepts versions 1 to 6, as the list holds five
// steps. The sample rows go in before the steps, so the data takes part in each change as it would
// in a real project, including the rebuild of books and the shift of the chapters.
void make_layout_database(const std::filesystem::path& path, std::uint32_t version) {
    SQLite::Database db = raw_database(path);
    db::run_batch(db, v1_schema);
    db::run_batch(db, sample_rows);
    // Entry i leads from version i + 1 to i + 2. Neighbouring literals join into one batch and a
    // comma ends the entry, so a lost comma would merge two steps and shift those after it. The
    // step to 3 rebuilds books with foreign keys off, since dropping the table with them on would
    // delete its rows and cascade to the chapters. Creating the new table and renaming it last
    // leaves the other tables' references to books as they are. The step to 6 moves c1 from 0 to 1
    // and c2 from 1 to 2, which frees 0 for the front matter.
    const char* changes[] = {
        // 1 to 2
        "ALTER TABLE characters ADD COLUMN strengths TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE characters ADD COLUMN weaknesses TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE locations ADD COLUMN location_type TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE items ADD COLUMN item_type TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE items ADD COLUMN created_date TEXT NOT NULL DEFAULT '';",
        // 2 to 3
        "PRAGMA foreign_keys = OFF;"
        "CREATE TABLE books_new (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT 'Untitled Book',"
        " sort_order INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'draft', published INTEGER NOT NULL DEFAULT 0,"
        " synopsis TEXT NOT NULL DEFAULT '', concept TEXT NOT NULL DEFAULT '', word_count INTEGER NOT NULL DEFAULT 0,"
        " extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');"
        "INSERT INTO books_new (id, name, sort_order, status, published, synopsis, word_count, extra, created_at, updated_at)"
        " SELECT id, name, sort_order, status, published, synopsis, word_count, extra, created_at, updated_at FROM books;"
        "DROP TABLE books; ALTER TABLE books_new RENAME TO books;"
        "ALTER TABLE scenes ADD COLUMN event_id TEXT REFERENCES events(id) ON DELETE SET NULL;"
        "ALTER TABLE scenes ADD COLUMN event_position TEXT NOT NULL DEFAULT 'during';"
        "ALTER TABLE scenes ADD COLUMN scene_type TEXT NOT NULL DEFAULT 'none';"
        "ALTER TABLE scenes ADD COLUMN character_ids TEXT NOT NULL DEFAULT '[]';"
        "ALTER TABLE scenes ADD COLUMN item_ids TEXT NOT NULL DEFAULT '[]';"
        "ALTER TABLE scenes ADD COLUMN tags TEXT NOT NULL DEFAULT '[]';",
        // 3 to 4
        "ALTER TABLE books ADD COLUMN blurb TEXT NOT NULL DEFAULT '';",
        // 4 to 5
        "CREATE TABLE reader_notes (id TEXT PRIMARY KEY, scene_id TEXT NOT NULL REFERENCES scenes(id) ON DELETE CASCADE,"
        " note_type TEXT NOT NULL DEFAULT 'general' CHECK (note_type IN ('structural', 'continuity', 'prose', 'todo', 'general')),"
        " color TEXT NOT NULL DEFAULT 'yellow' CHECK (color IN ('yellow', 'blue', 'red', 'green', 'purple')),"
        " content TEXT NOT NULL DEFAULT '', anchor_text TEXT NOT NULL DEFAULT '', anchor_offset INTEGER NOT NULL DEFAULT 0,"
        " anchor_length INTEGER NOT NULL DEFAULT 0, extra TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL DEFAULT '',"
        " updated_at TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX idx_reader_notes_scene ON reader_notes(scene_id);",
        // 5 to 6
        "ALTER TABLE chapters ADD COLUMN chapter_type TEXT NOT NULL DEFAULT 'regular';"
        "UPDATE chapters SET sort_order = sort_order + 1;"
        "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES"
        " ('fmb1', 'b1', 'Front Matter', 0, 'front_matter'), ('fmb2', 'b2', 'Front Matter', 0, 'front_matter');"
        "INSERT INTO scenes (id, chapter_id, manuscript_path) VALUES ('fs1', 'fmb1', 'manuscripts/fs1.md'),"
        " ('fs2', 'fmb2', 'manuscripts/fs2.md');",
    };
    // Version 1 runs nothing; version 3 runs entries 0 and 1, the steps to 2 and to 3.
    for (std::uint32_t step = 1; step < version; ++step) db::run_batch(db, changes[step - 1]);
    // The steps do not touch the stamp, which still says 1 until here.
    set_version(db, std::to_string(version));
}

// Starts from the creation script and takes away what later versions brought. The conditions add
// up instead of excluding each other: version 9 gets the short type lists and loses the
// relationship extras, the timeline order table and event_date, but keeps featured_image. Version
// 7 meets every "less than" condition. Anything below 7 would get that same layout under another
// stamp, so older layouts belong to make_layout_database.
void make_database_at(const std::filesystem::path& path, std::uint32_t version) {
    SQLite::Database db = raw_database(path);
    db::run_batch(db, "PRAGMA foreign_keys = OFF;");
    db::run_batch(db, db::creation_script());
    // Repeated so that foreign keys are off for the drops and renames below, whatever the script
    // left the setting at. A table dropped there may still be named by the foreign keys of another
    // one.
    db::run_batch(db, "PRAGMA foreign_keys = OFF;");
    if (version < 13) {
        // The short type lists of the relationship tables.
        for (const char* table : {"relationships", "relationship_phases"}) {
            // SQLite cannot change a CHECK constraint in place, so the table is created under a
            // working name with the short list, the old one is dropped and the new one takes its
            // name, for example _short_relationships becoming relationships. Dropping a table also
            // drops its indexes, so they are created again. No rows are copied, because the sample
            // rows are not loaded yet.
            const std::string work = std::string("_short_") + table;
            db::run_batch(db, db::table_definition(table, work, false, db::relationship_types_15) +
                                  "DROP TABLE " + table + "; ALTER TABLE " + work + " RENAME TO " + table + ";" +
                                  db::index_definitions(table));
        }
    }
    // Must follow the rebuild above, which drops and recreates relationship_phases for versions
    // below 12 as well and would fail if the table were already gone.
    if (version < 12) db::run_batch(db, "DROP TABLE relationship_phases; DROP TABLE relationship_node_positions;");
    // SQLite refuses to drop a column that an index still uses. If event_date or one of the
    // columns dropped below gains an index, that index has to be dropped first.
    if (version < 10) db::run_batch(db, "DROP TABLE timeline_entity_order; ALTER TABLE events DROP COLUMN event_date;");
    if (version < 9) db::run_batch(db, "ALTER TABLE world_entries DROP COLUMN featured_image;");
    if (version < 8) {
        db::run_batch(db, "DROP TABLE project_memories; DROP TABLE chat_pinned_context; DROP TABLE book_notes;"
                          "DROP TABLE message_feedback; DROP TABLE event_links;"
                          "ALTER TABLE scenes DROP COLUMN synopsis_stale; ALTER TABLE scenes DROP COLUMN deleted_at;"
                          "ALTER TABLE items DROP COLUMN requires_resolution;");
    }
    // The one addition in this function: a newly created database lacks this table, so from
    // version 14 on it is made from its own definition.
    if (version >= 14) db::run_batch(db, db::table_definition("export_preset_overrides"));
    // Loaded once the layout is final, so the drops and rebuilds above work on empty tables and
    // need not preserve any data.
    db::run_batch(db, sample_rows);
    // Gives book b1 a front matter chapter at -1, ahead of c1 at 0, without moving the other
    // chapters. Book b2 gets none, so a migration meets one book with front matter and one
    // without. In make_layout_database both books have theirs at 0.
    if (version < 11) {
        db::run_batch(db, "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES "
                          "('fm1', 'b1', 'Front Matter', -1, 'front_matter')");
    }
    // Replaces the stamp written by the creation script, which would otherwise present every
    // layout as version 12.
    set_version(db, std::to_string(version));
}

// Adds one shared sink to both database loggers, so their messages end up in a single stream in
// the order they were logged. Existing sinks stay, and normal output goes on. The sink lists are
// changed without a lock, so no other thread should be logging through these loggers while a
// capture starts or ends.
LogCapture::LogCapture() {
    // The sink keeps a reference to stream_, not a copy, so it must not receive messages once this
    // object is gone.
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    // Gives each line the logger name, the level and the bare text, without a time, so tests can
    // search for fixed strings such as "[app_lib::database][info] Initializing...".
    sink->set_pattern("[%n][%l] %v");
    sink_ = sink;
    // Both names are needed, because spdlog does not pass messages from a logger to another whose
    // name is a prefix of its own.
    for (const char* target : {"app_lib::database", "app_lib::database::migrations"}) {
        loggers_.push_back(logging::target(target));
        loggers_.back()->sinks().push_back(sink_);
    }
}

// The loggers outlive the capture, so the sink has to be taken out before stream_ is destroyed; a
// later message would otherwise write to a dead stream.
LogCapture::~LogCapture() {
    for (auto& logger : loggers_) {
        // Must be a reference, since erasing from a copy would leave the sink attached. Entries
        // are compared by pointer, so just this capture's sink goes and another capture active at
        // the same time keeps its own.
        auto& sinks = logger->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
}

}  // namespace pagora::testing
