/*
 * Seeds a small project with fixed, readable ids and condenses a scene's links into one string, so
 * that tests can compare them in a single check. Tests call seed() themselves before running a
 * tool.
 */
#include "tools/structure_knowledge_tools_fixture.h"

#include "tools/write_tools_fixture.h"

namespace pagora::testing {

void StructureKnowledgeTools::seed() {
    // Several rows are shaped for particular tests. Both The Garden and Garden Gate contain
    // "garden", with the lower sort_order in the second book. Scene s1 has a synopsis marked
    // stale, s2 holds character ids that are not JSON, and Tom can also be found as Tommy.
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0), ('b2', 'Shore', 1);"
         "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES"
         " ('fm', 'b1', 'Book Pages', 0, 'front_matter'), ('c1', 'b1', 'Arrival', 1, 'regular'),"
         " ('c2', 'b1', 'The Garden', 2, 'regular'), ('c3', 'b2', 'Coast', 1, 'regular'),"
         " ('c4', 'b2', 'Garden Gate', 0, 'regular');"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis, character_ids, synopsis_stale)"
         " VALUES ('s1', 'c1', 0, 'manuscripts/s1.md', 'Dock.', '[\"mara\"]', 1),"
         " ('s2', 'c1', 1, 'manuscripts/s2.md', '', 'not json', 0),"
         " ('s3', 'c2', 0, 'manuscripts/s3.md', '', '[]', 0);"
         "INSERT INTO characters (id, name, aliases) VALUES ('mara', 'Mara', '[]'), ('tom', 'Tom', '[\"Tommy\"]');"
         "INSERT INTO locations (id, name) VALUES ('port', 'Port');"
         "INSERT INTO items (id, name) VALUES ('key', 'Key');"
         "INSERT INTO timelines (id, name) VALUES ('main', 'Main');"
         "INSERT INTO events (id, timeline_id, name) VALUES ('fire', 'main', 'The Fire')");
}

std::string StructureKnowledgeTools::scene_links(const std::string& id) {
    // The parts are characters, items, point of view, location, event and the stale mark; s1
    // starts as ["mara"]|[]|-|-|-|1. Joining with NULL gives NULL in SQL, so the optional links
    // are replaced by a dash to keep the whole string readable.
    return value("SELECT character_ids || '|' || item_ids || '|' || COALESCE(pov_character_id, '-') || '|' || "
                 "COALESCE(location_id, '-') || '|' || COALESCE(event_id, '-') || '|' || synopsis_stale "
                 "FROM scenes WHERE id = '" + id + "'");
}

}  // namespace pagora::testing
