/*
 * Fills the project with three characters, two timelines and two events, and adds relationships on
 * request, so that tests can refer to known ids and names.
 */
#include "tools/relationship_event_tools_fixture.h"

#include "tools/write_tools_fixture.h"

namespace pagora::testing {

// The base fixture is set up first, and timelines are inserted ahead of the events that refer to
// them.
void RelationshipTools::SetUp() {
    WriteToolsTest::SetUp();
    exec("INSERT INTO characters (id, name, aliases) VALUES ('mara', 'Mara', '[]'), ('tom', 'Tom', '[]'),"
         " ('nia', 'Nia', '[\"Nia the Bold\"]');"
         "INSERT INTO timelines (id, name, sort_order) VALUES ('main', 'Main Story', 0), ('flash', 'Flashbacks', 1);"
         "INSERT INTO events (id, timeline_id, name, sort_order) VALUES ('fire', 'main', 'The Fire', 0),"
         " ('flood', 'main', 'The Flood', 1)");
}

void RelationshipTools::relate(const std::string& id, const std::string& a, const std::string& b, const std::string& type,
            const std::string& stamp) {
    // The id "r1" with type "rival" gives the label "rival label" and a phase "p-r1" of the same
    // type.
    exec("INSERT INTO relationships (id, character_a_id, character_b_id, type, label, created_at) VALUES ('" + id +
         "', '" + a + "', '" + b + "', '" + type + "', '" + type + " label', '" + stamp + "');"
         "INSERT INTO relationship_phases (id, relationship_id, type, label) VALUES ('p-" + id + "', '" + id +
         "', '" + type + "', '" + type + " label')");
}

}  // namespace pagora::testing
