/*
 * Holds the SQL of the project database as text and assembles it into statements; nothing here
 * runs SQL. One list describes the tables, and both the full creation script and the definition of
 * a single table are made from it by the same path: look up the entry, merge in the columns that
 * migrations add, wrap the body in CREATE TABLE and fill in the relationship types. Because of
 * that shared path, a table made by the script and one requested by name get the same columns. The
 * list and the finished script are built once and then only read.
 */
#include "database/schema.h"

#include "database/migrations.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pagora::db {
namespace {

// "{T}" stands for the table's name, "{TYPES}" for a relationship type list.
#define NOW "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"

// One table in pieces, so that the same text can serve under another name or with more columns.
// The members are views that own nothing; the entries here point at string literals, which live as
// long as the program. Text built at run time must not be stored in them.
struct TableSql {
    // The lookup key, compared exactly and with case, and also the name in CREATE TABLE when no
    // other is asked for.
    std::string_view name;
    // Written into the script behind "-- ", so it must stay on one line; a line break would turn
    // the rest into SQL.
    std::string_view comment;
    // The column lines between the parentheses. Each column or constraint takes exactly one line,
    // ending in a comma and a line break, with no comma on the last one. with_added_columns relies
    // on this layout: it cuts at line breaks and finds the constraint by its four leading spaces.
    // A long CHECK may span several literals as long as no line break falls inside it.
    std::string_view body;
    // Complete CREATE INDEX statements, each ending in a semicolon and a line break, or empty when
    // the table has none. They name the table themselves.
    std::string_view indexes;
};

// The tables in the order the script creates them. References declared NOT NULL cascade, so a
// deleted chapter takes its scenes along, while optional references become NULL and the row
// survives, as with a scene whose location is deleted. The entity_id columns of knowledge_entries
// and timeline_entity_order carry no foreign key, because entity_type decides which table they
// point into; neither do the ids in the JSON lists of scenes. Deleting an entity therefore does
// not cascade to them.
const std::vector<TableSql>& tables() {
    // The references form cycles, for example events to timelines and back through
    // branch_from_event_id, so no order puts every parent first. SQLite accepts this, as it does
    // not look for the parent table at CREATE TABLE. The default timestamps are UTC text of fixed
    // width, so their text order is their time order, which the indexes on created_at use. A
    // default acts on insert only: an UPDATE has to set updated_at itself.
    static const std::vector<TableSql> list = {
        {"books", "Books of the project",
         "    id TEXT PRIMARY KEY,\n"
         "    name TEXT NOT NULL DEFAULT 'Untitled Book',\n"
         "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "    status TEXT NOT NULL DEFAULT 'draft',\n"
         "    published INTEGER NOT NULL DEFAULT 0,\n"
         "    synopsis TEXT NOT NULL DEFAULT '',\n"
         "    concept TEXT NOT NULL DEFAULT '',\n"
         "    blurb TEXT NOT NULL DEFAULT '',\n"
         "    word_count INTEGER NOT NULL DEFAULT 0,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"chapters", "Chapters of a book",
         "    id TEXT PRIMARY KEY,\n"
         "    book_id TEXT NOT NULL REFERENCES books(id) ON DELETE CASCADE,\n"
         "    name TEXT NOT NULL DEFAULT '',\n"
         "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "    chapter_type TEXT NOT NULL DEFAULT 'regular',\n"
         "    summary TEXT NOT NULL DEFAULT '',\n"
         "    word_count INTEGER NOT NULL DEFAULT 0,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_chapters_book ON chapters(book_id, sort_order);\n"},
        {"scenes", "Scenes of a chapter (soft-deleted through deleted_at)",
         "    id TEXT PRIMARY KEY,\n"
         "    chapter_id TEXT NOT NULL REFERENCES chapters(id) ON DELETE CASCADE,\n"
         "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "    status TEXT NOT NULL DEFAULT 'draft',\n"
         "    synopsis TEXT NOT NULL DEFAULT '',\n"
         "    outline_notes TEXT NOT NULL DEFAULT '',\n"
         "    pov_character_id TEXT REFERENCES characters(id) ON DELETE SET NULL,\n"
         "    location_id TEXT REFERENCES locations(id) ON DELETE SET NULL,\n"
         "    event_id TEXT REFERENCES events(id) ON DELETE SET NULL,\n"
         "    event_position TEXT NOT NULL DEFAULT 'during',\n"
         "    scene_type TEXT NOT NULL DEFAULT 'none',\n"
         "    character_ids TEXT NOT NULL DEFAULT '[]',\n"
         "    item_ids TEXT NOT NULL DEFAULT '[]',\n"
         "    tags TEXT NOT NULL DEFAULT '[]',\n"
         "    word_count INTEGER NOT NULL DEFAULT 0,\n"
         "    manuscript_path TEXT NOT NULL DEFAULT '',\n"
         "    synopsis_stale INTEGER NOT NULL DEFAULT 0,\n"
         "    deleted_at TEXT DEFAULT NULL,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_scenes_chapter ON scenes(chapter_id, sort_order);\n"},
        {"characters", "The cast",
         "    id TEXT PRIMARY KEY,\n"
         "    name TEXT NOT NULL,\n"
         "    aliases TEXT NOT NULL DEFAULT '[]',\n"
         "    role TEXT NOT NULL DEFAULT 'supporting' CHECK (role IN ('protagonist', 'antagonist', 'foil', "
         "'supporting', 'minor', 'mentioned')),\n"
         "    description TEXT NOT NULL DEFAULT '',\n"
         "    appearance TEXT NOT NULL DEFAULT '',\n"
         "    personality TEXT NOT NULL DEFAULT '',\n"
         "    speaking_style TEXT NOT NULL DEFAULT '',\n"
         "    backstory TEXT NOT NULL DEFAULT '',\n"
         "    goals TEXT NOT NULL DEFAULT '',\n"
         "    strengths TEXT NOT NULL DEFAULT '',\n"
         "    weaknesses TEXT NOT NULL DEFAULT '',\n"
         "    arc_notes TEXT NOT NULL DEFAULT '',\n"
         "    featured_image TEXT NOT NULL DEFAULT '',\n"
         "    canon_path TEXT NOT NULL DEFAULT '',\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"locations", "Places, nested through parent_id",
         "    id TEXT PRIMARY KEY,\n"
         "    name TEXT NOT NULL,\n"
         "    aliases TEXT NOT NULL DEFAULT '[]',\n"
         "    parent_id TEXT REFERENCES locations(id) ON DELETE SET NULL,\n"
         "    location_type TEXT NOT NULL DEFAULT '',\n"
         "    description TEXT NOT NULL DEFAULT '',\n"
         "    mood TEXT NOT NULL DEFAULT '',\n"
         "    sensory TEXT NOT NULL DEFAULT '',\n"
         "    history TEXT NOT NULL DEFAULT '',\n"
         "    featured_image TEXT NOT NULL DEFAULT '',\n"
         "    canon_path TEXT NOT NULL DEFAULT '',\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"items", "Objects of the story",
         "    id TEXT PRIMARY KEY,\n"
         "    name TEXT NOT NULL,\n"
         "    item_type TEXT NOT NULL DEFAULT '',\n"
         "    created_date TEXT NOT NULL DEFAULT '',\n"
         "    description TEXT NOT NULL DEFAULT '',\n"
         "    provenance TEXT NOT NULL DEFAULT '',\n"
         "    significance TEXT NOT NULL DEFAULT '',\n"
         "    requires_resolution INTEGER NOT NULL DEFAULT 0,\n"
         "    introduced_in_scene_id TEXT REFERENCES scenes(id) ON DELETE SET NULL,\n"
         "    resolved_in_scene_id TEXT REFERENCES scenes(id) ON DELETE SET NULL,\n"
         "    featured_image TEXT NOT NULL DEFAULT '',\n"
         "    canon_path TEXT NOT NULL DEFAULT '',\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"timelines", "Timelines; a timeline may branch off at an event",
         "    id TEXT PRIMARY KEY,\n"
         "    name TEXT NOT NULL DEFAULT '',\n"
         "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "    branch_from_event_id TEXT REFERENCES events(id) ON DELETE SET NULL,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"events", "Events of a timeline",
         "    id TEXT PRIMARY KEY,\n"
         "    timeline_id TEXT NOT NULL REFERENCES timelines(id) ON DELETE CASCADE,\n"
         "    name TEXT NOT NULL,\n"
         "    description TEXT NOT NULL DEFAULT '',\n"
         "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "    is_shared INTEGER NOT NULL DEFAULT 0,\n"
         "    event_date TEXT DEFAULT NULL,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_events_timeline ON events(timeline_id, sort_order);\n"},
        {"event_links", "The same narrative moment on two timelines (event_id_a < event_id_b)",
         "    event_id_a TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,\n"
         "    event_id_b TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,\n"
         "    PRIMARY KEY (event_id_a, event_id_b)\n",
         ""},
        {"relationships", "Relationships between two characters",
         "    id TEXT PRIMARY KEY,\n"
         "    character_a_id TEXT NOT NULL REFERENCES characters(id) ON DELETE CASCADE,\n"
         "    character_b_id TEXT NOT NULL REFERENCES characters(id) ON DELETE CASCADE,\n"
         "    type TEXT NOT NULL DEFAULT 'custom' CHECK (type IN {TYPES}),\n"
         "    label TEXT NOT NULL DEFAULT '',\n"
         "    bidirectional INTEGER NOT NULL DEFAULT 1,\n"
         "    event_id TEXT REFERENCES events(id) ON DELETE SET NULL,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_rel_char_a ON relationships(character_a_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_rel_char_b ON relationships(character_b_id);\n"},
        {"relationship_phases", "Timeline-aware phases of a relationship",
         "    id TEXT PRIMARY KEY,\n"
         "    relationship_id TEXT NOT NULL REFERENCES relationships(id) ON DELETE CASCADE,\n"
         "    type TEXT NOT NULL DEFAULT 'custom' CHECK (type IN {TYPES}),\n"
         "    label TEXT NOT NULL DEFAULT '',\n"
         "    start_event_id TEXT REFERENCES events(id) ON DELETE SET NULL,\n"
         "    end_event_id TEXT REFERENCES events(id) ON DELETE SET NULL,\n"
         "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_rel_phases_relationship ON relationship_phases(relationship_id, "
         "sort_order);\n"},
        {"relationship_node_positions", "Stored layout of the relationship graph",
         "    character_id TEXT PRIMARY KEY REFERENCES characters(id) ON DELETE CASCADE,\n"
         "    x REAL NOT NULL DEFAULT 0,\n"
         "    y REAL NOT NULL DEFAULT 0,\n"
         "    pinned INTEGER NOT NULL DEFAULT 0\n",
         ""},
        {"plot_threads", "Plot threads",
         "    id TEXT PRIMARY KEY,\n"
         "    name TEXT NOT NULL,\n"
         "    description TEXT NOT NULL DEFAULT '',\n"
         "    status TEXT NOT NULL DEFAULT 'planted' CHECK (status IN ('planted', 'developing', 'resolved', "
         "'abandoned')),\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"knowledge_entries", "What an entity knows or how it changed at an event",
         "    id TEXT PRIMARY KEY,\n"
         "    entity_type TEXT NOT NULL CHECK (entity_type IN ('character', 'location', 'item', 'world')),\n"
         "    entity_id TEXT NOT NULL,\n"
         "    event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,\n"
         "    content TEXT NOT NULL DEFAULT '',\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_knowledge_entity ON knowledge_entries(entity_type, entity_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_knowledge_event ON knowledge_entries(event_id);\n"},
        {"scene_event_links", "Scenes placed before, during or after an event",
         "    scene_id TEXT NOT NULL REFERENCES scenes(id) ON DELETE CASCADE,\n"
         "    event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,\n"
         "    position TEXT NOT NULL DEFAULT 'during' CHECK (position IN ('before', 'during', 'after')),\n"
         "    PRIMARY KEY (scene_id, event_id)\n",
         ""},
        {"scene_characters", "Characters present in a scene",
         "    scene_id TEXT NOT NULL REFERENCES scenes(id) ON DELETE CASCADE,\n"
         "    character_id TEXT NOT NULL REFERENCES characters(id) ON DELETE CASCADE,\n"
         "    PRIMARY KEY (scene_id, character_id)\n",
         ""},
        {"plot_thread_scenes", "Scenes of a plot thread",
         "    plot_thread_id TEXT NOT NULL REFERENCES plot_threads(id) ON DELETE CASCADE,\n"
         "    scene_id TEXT NOT NULL REFERENCES scenes(id) ON DELETE CASCADE,\n"
         "    PRIMARY KEY (plot_thread_id, scene_id)\n",
         ""},
        {"plot_thread_dependencies", "thread_id depends on depends_on_id",
         "    thread_id TEXT NOT NULL REFERENCES plot_threads(id) ON DELETE CASCADE,\n"
         "    depends_on_id TEXT NOT NULL REFERENCES plot_threads(id) ON DELETE CASCADE,\n"
         "    PRIMARY KEY (thread_id, depends_on_id)\n",
         ""},
        {"chat_groups", "Conversations of the assistant",
         "    id TEXT PRIMARY KEY,\n"
         "    name TEXT NOT NULL DEFAULT '',\n"
         "    category TEXT NOT NULL DEFAULT 'brainstorm' CHECK (category IN ('chapter', 'scene', 'event', "
         "'backstory', 'brainstorm', 'research')),\n"
         "    event_id TEXT REFERENCES events(id) ON DELETE SET NULL,\n"
         "    system_prompt TEXT NOT NULL DEFAULT '',\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"chat_messages", "Messages of a conversation",
         "    id TEXT PRIMARY KEY,\n"
         "    group_id TEXT NOT NULL REFERENCES chat_groups(id) ON DELETE CASCADE,\n"
         "    role TEXT NOT NULL CHECK (role IN ('user', 'assistant', 'system')),\n"
         "    content TEXT NOT NULL DEFAULT '',\n"
         "    token_count INTEGER,\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_messages_group ON chat_messages(group_id, created_at);\n"},
        {"chat_memories", "Summaries of a conversation",
         "    id TEXT PRIMARY KEY,\n"
         "    group_id TEXT NOT NULL REFERENCES chat_groups(id) ON DELETE CASCADE,\n"
         "    summary TEXT NOT NULL DEFAULT '',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_memories_group ON chat_memories(group_id);\n"},
        {"book_notes", "The author's scratchpad notes",
         "    id TEXT PRIMARY KEY,\n"
         "    title TEXT NOT NULL DEFAULT '',\n"
         "    content TEXT NOT NULL DEFAULT '',\n"
         "    tags TEXT NOT NULL DEFAULT '',\n"
         "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "    pinned INTEGER NOT NULL DEFAULT 0,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"world_entries", "World-building entries",
         "    id TEXT PRIMARY KEY,\n"
         "    name TEXT NOT NULL,\n"
         "    category TEXT NOT NULL DEFAULT 'general',\n"
         "    content TEXT NOT NULL DEFAULT '',\n"
         "    featured_image TEXT NOT NULL DEFAULT '',\n"
         "    canon_path TEXT NOT NULL DEFAULT '',\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"reader_notes", "Notes anchored in a scene's text",
         "    id TEXT PRIMARY KEY,\n"
         "    scene_id TEXT NOT NULL REFERENCES scenes(id) ON DELETE CASCADE,\n"
         "    note_type TEXT NOT NULL DEFAULT 'general' CHECK (note_type IN ('structural', 'continuity', "
         "'prose', 'todo', 'general')),\n"
         "    color TEXT NOT NULL DEFAULT 'yellow' CHECK (color IN ('yellow', 'blue', 'red', 'green', "
         "'purple')),\n"
         "    content TEXT NOT NULL DEFAULT '',\n"
         "    anchor_text TEXT NOT NULL DEFAULT '',\n"
         "    anchor_offset INTEGER NOT NULL DEFAULT 0,\n"
         "    anchor_length INTEGER NOT NULL DEFAULT 0,\n"
         "    extra TEXT NOT NULL DEFAULT '{}',\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW ",\n"
         "    updated_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_reader_notes_scene ON reader_notes(scene_id);\n"},
        {"project_memories", "Knowledge that holds across conversations",
         "    id TEXT PRIMARY KEY,\n"
         "    category TEXT NOT NULL DEFAULT 'decision' CHECK (category IN ('decision', 'definition', "
         "'constraint', 'note')),\n"
         "    content TEXT NOT NULL,\n"
         "    source_group_id TEXT REFERENCES chat_groups(id) ON DELETE SET NULL,\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"chat_pinned_context", "Memory lines pinned to one conversation",
         "    id TEXT PRIMARY KEY,\n"
         "    group_id TEXT NOT NULL REFERENCES chat_groups(id) ON DELETE CASCADE,\n"
         "    content TEXT NOT NULL,\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW "\n",
         "CREATE INDEX IF NOT EXISTS idx_pinned_context_group ON chat_pinned_context(group_id, created_at);\n"},
        {"message_feedback", "Ratings of assistant messages",
         "    id TEXT PRIMARY KEY,\n"
         "    message_id TEXT NOT NULL REFERENCES chat_messages(id) ON DELETE CASCADE,\n"
         "    rating TEXT NOT NULL CHECK (rating IN ('up', 'down')),\n"
         "    category TEXT,\n"
         "    route_type TEXT,\n"
         "    model TEXT,\n"
         "    provider TEXT,\n"
         "    tools_used TEXT,\n"
         "    had_selections INTEGER NOT NULL DEFAULT 0,\n"
         "    had_mentions INTEGER NOT NULL DEFAULT 0,\n"
         "    sent INTEGER NOT NULL DEFAULT 0,\n"
         "    created_at TEXT NOT NULL DEFAULT " NOW "\n",
         ""},
        {"timeline_entity_order", "Entities pinned to a timeline's knowledge matrix",
         "    timeline_id TEXT NOT NULL REFERENCES timelines(id) ON DELETE CASCADE,\n"
         "    entity_type TEXT NOT NULL CHECK (entity_type IN ('character', 'location', 'item', 'world')),\n"
         "    entity_id TEXT NOT NULL,\n"
         "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "    PRIMARY KEY (timeline_id, entity_type, entity_id)\n",
         "CREATE INDEX IF NOT EXISTS idx_teo_timeline ON timeline_entity_order(timeline_id, entity_type, "
         "sort_order);\n"},
        {"schema_meta", "Key and value texts of the project",
         "    key TEXT PRIMARY KEY,\n"
         "    value TEXT NOT NULL\n",
         ""},
    };
    return list;
}

// Created by migration step 14 only.
const TableSql export_preset_overrides = {"export_preset_overrides", "Saved changes to export presets",
                                          "    preset_id TEXT PRIMARY KEY,\n"
                                          "    format TEXT NOT NULL DEFAULT 'pdf',\n"
                                          "    settings TEXT NOT NULL,\n"
                                          "    updated_at TEXT NOT NULL\n",
                                          ""};

#undef NOW

// Replaces every occurrence in place. The text to find must not be empty, since an empty string
// matches at any position and the loop would never end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not expanded again. With "{TYPES}" found at 10 and a replacement of 30 characters,
    // the next search starts at 40.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Finds an entry by name. The reference points into static data, so callers may keep it.
const TableSql& find_table(std::string_view name) {
    // This table is kept out of tables() so that the creation script does not make it, and
    // therefore needs its own test here and in has_table_definition.
    if (name == export_preset_overrides.name) return export_preset_overrides;
    for (const TableSql& table : tables()) {
        if (table.name == name) return table;
    }
    // An unknown name counts as a programming error, so it throws instead of returning an empty
    // definition that would yield broken SQL.
    throw std::logic_error("no definition for table " + std::string(name));
}

/// The table's body with the columns that later steps add to it, after its last column and before
/// its table constraint.
std::string with_added_columns(const TableSql& table) {
    // Asked by the table's own name, even when the statement will create it under another one.
    std::vector<AddedColumn> added = columns_of_new_tables(table.name);
    // With nothing to add the body is returned as written, which skips the split and join below.
    if (added.empty()) return std::string(table.body);
    std::vector<std::string> lines;
    std::string_view body = table.body;
    // Cuts the body at its line breaks. The condition sets end and the step drops the line
    // together with its break, so the view shrinks until no break is left. Text behind the last
    // break would be lost, which is why a body has to end in one.
    for (std::size_t end; (end = body.find('\n')) != std::string_view::npos; body.remove_prefix(end + 1)) {
        std::string_view line = body.substr(0, end);
        // Separators are taken off here and put back by the join, so whichever line ends up last
        // has no comma. Only the final character is looked at; commas inside a CHECK list stay.
        if (line.ends_with(",")) line.remove_suffix(1);
        lines.emplace_back(line);
    }
    // SQLite wants table constraints after all columns. The pattern matches a key over several
    // columns, such as "PRIMARY KEY (scene_id, character_id)", but not a column like "id TEXT
    // PRIMARY KEY", which starts with its name. Without such a line the result is end(), and the
    // insert below appends.
    auto constraint = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return line.starts_with("    PRIMARY KEY ("); });
    std::vector<std::string> columns;
    // Keeps the order in which the added columns were returned and gives them the same indentation
    // as the written ones.
    for (const AddedColumn& column : added) {
        columns.push_back("    " + std::string(column.name) + " " + std::string(column.definition));
    }
    // For scene_characters the lines are scene_id, character_id and the key; an added column goes
    // in at index 2 and the key moves to index 3. The iterator is still valid because lines has
    // not changed since the search.
    lines.insert(constraint, columns.begin(), columns.end());
    std::string out;
    // The separator goes before each line but the first, so lines A, B and C become A, comma,
    // break, B, comma, break, C.
    for (const std::string& line : lines) out += (out.empty() ? "" : ",\n") + line;
    // Restores the closing line break that an unchanged body has, so the closing parenthesis
    // starts its own line in both cases.
    return out + "\n";
}

// Puts the statement together as header, body and end, and fills the placeholder last. An empty
// as_name means the table's own name.
std::string create_statement(const TableSql& table, std::string_view as_name, bool if_not_exists,
                             std::string_view types) {
    std::string out = if_not_exists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ";
    // Only the header takes the other name. A reference of the table to itself, such as parent_id
    // in locations, still names the original table.
    out += as_name.empty() ? table.name : as_name;
    out += " (\n";
    out += with_added_columns(table);
    out += ");\n";
    // Runs over the finished text, so a placeholder in an added column would be filled too. The
    // list must bring its own parentheses, because the body reads "type IN {TYPES}". Tables
    // without the placeholder, which is all but relationships and relationship_phases in the list
    // above, pass unchanged.
    replace_all(out, "{TYPES}", types);
    return out;
}

}  // namespace

// Gives the statement for one table, with the relationship types chosen by the caller instead of
// fixed as in the creation script. Throws std::logic_error for a name that has_table_definition
// denies.
std::string table_definition(std::string_view table, std::string_view as_name, bool if_not_exists,
                             std::string_view relationship_types) {
    return create_statement(find_table(table), as_name, if_not_exists, relationship_types);
}

// Accepts exactly the names that find_table does, so a true result means the lookups by name will
// not throw. Keep the two in step when a table is held outside the list.
bool has_table_definition(std::string_view table) {
    if (table == export_preset_overrides.name) return true;
    for (const TableSql& known : tables()) {
        if (known.name == table) return true;
    }
    return false;
}

// The text is empty for a table without indexes, and an unknown name throws. The statements refer
// to the table's own name, so a table built under another name must be renamed before they can
// apply to it.
std::string index_definitions(std::string_view table) { return std::string(find_table(table).indexes); }

// Returns the SQL that sets up a project database. The text does not vary between calls, so it is
// assembled on the first one and returned by reference afterwards.
const std::string& creation_script() {
    static const std::string script = [] {
        std::string out = "PRAGMA journal_mode = WAL;\nPRAGMA foreign_keys = ON;\n";
        for (const TableSql& table : tables()) {
            out += "\n-- ";
            out += table.comment;
            out += "\n";
            // The empty name keeps the table's own, and IF NOT EXISTS, which the index statements
            // carry too, lets the script run again over an existing database. A table that is
            // already there is left as it is and does not gain newly added columns this way.
            out += create_statement(table, {}, true, relationship_types_17);
            out += table.indexes;
        }
        // Comes after the loop because schema_meta has to exist. OR IGNORE leaves a stored version
        // alone, so a second run does not set a migrated database back; 12 is written only where
        // the key has no row yet.
        out += "\nINSERT OR IGNORE INTO schema_meta (key, value) VALUES ('schema_version', '12');\n";
        return out;
    }();
    return script;
}

}  // namespace pagora::db
