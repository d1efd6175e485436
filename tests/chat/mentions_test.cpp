#include "chat/chat_fixture.h"
#include "chat/mentions.h"

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "base/logging.h"

namespace pagora::testing {
namespace {

using Names = std::vector<std::string>;

class Mentions : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        exec("INSERT INTO characters (id, name, aliases, role, description, appearance, personality, speaking_style, "
             "backstory, goals, strengths, weaknesses, arc_notes) VALUES "
             "('c1', 'Mira', '[\"The Miller\"]', 'protagonist', 'Tall.', 'Grey eyes', 'Stubborn', 'Curt', "
             "'Orphaned', 'Find her brother', 'Strong', 'Proud', 'Learns trust'),"
             "('c2', 'Tomas', '[]', 'supporting', '', '', 'Kind', '', '', '', '', '', ''),"
             "('c3', 'Ada', '[]', 'antagonist', '', '', '', '', '', '', '', '', '');"
             "INSERT INTO timelines (id, name) VALUES ('t1', 'Main');"
             "INSERT INTO events (id, timeline_id, name, description) VALUES ('e1', 't1', 'The Flood', 'Water rises'),"
             "('e2', 't1', 'The Fire', '');"
             "INSERT INTO relationships (id, character_a_id, character_b_id, type, label) VALUES "
             "('r1', 'c1', 'c2', 'sibling', 'twin'), ('r2', 'c3', 'c1', 'rival', '');"
             "INSERT INTO relationship_phases (id, relationship_id, type, label, start_event_id, end_event_id, "
             "sort_order) VALUES ('p1', 'r2', 'ally', 'uneasy', NULL, 'e1', 0), ('p2', 'r2', 'enemy', '', 'e2', NULL, 1),"
             "('p3', 'r1', 'friend', '', NULL, NULL, 0);"
             "INSERT INTO locations (id, name, aliases, location_type, description, mood) VALUES "
             "('l1', 'Old Mill', '[\"Mill\"]', 'building', 'Crumbling', 'Eerie');"
             "INSERT INTO items (id, name, item_type, significance) VALUES ('i1', 'Key', 'tool', 'Opens the vault');"
             "INSERT INTO world_entries (id, name, category, content) VALUES ('w1', 'Magic', 'system', 'Costs blood.'),"
             "('w2', 'Hidden', '', '');");
    }

    std::optional<std::string> resolve(const Names& names, bool compact) {
        SQLite::Database connection = open_db();
        return chat::resolve_mentions(connection, names, compact);
    }
};

const std::string full_mira_fields =
    "## Character: Mira\n**Role:** protagonist\n**Aliases:** [\"The Miller\"]\n**Description:** Tall.\n"
    "**Appearance:** Grey eyes\n**Personality:** Stubborn\n**Speaking Style:** Curt\n**Backstory:** Orphaned\n"
    "**Motivations & Beliefs:** Find her brother\n**Strengths:** Strong\n**Weaknesses:** Proud\n"
    "**Arc Notes:** Learns trust";
const std::string mira_relationships =
    "\n\n### Relationships\n"
    "- Ada — ally (uneasy) (start → The Flood), then enemy (The Fire → end)\n"
    "- sibling (twin) of Tomas";
const std::string full_mira = full_mira_fields + mira_relationships;

TEST_F(Mentions, ProfilesPerKind) {
    struct Case {
        const char* name;
        Names names;
        bool compact;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"full character", {"Mira"}, false, full_mira},
        {"compact character",
         {"mira"},
         true,
         "## Character: Mira\n**Role:** protagonist\n**Aliases:** [\"The Miller\"]\n**Description:** Tall.\n"
         "**Personality:** Stubborn\n**Speaking Style:** Curt\n**Motivations & Beliefs:** Find her brother" +
             mira_relationships +
             "\n*(Compact profile — appearance, backstory, strengths, weaknesses, arc_notes available via "
             "read_entity but omitted here to save space.)*"},
        {"compact character with nothing left out, one phase",
         {"Tomas"},
         true,
         "## Character: Tomas\n**Role:** supporting\n**Personality:** Kind\n\n### Relationships\n"
         "- sibling (twin) of Mira\n*(Compact profile — use read_entity to fetch additional fields.)*"},
        {"location by alias", {"MILL"}, false,
         "## Location: Old Mill\n**Aliases:** [\"Mill\"]\n**Type:** building\n**Description:** Crumbling\n**Mood:** Eerie"},
        {"item", {"key"}, true, "## Item: Key\n**Type:** tool\n**Significance:** Opens the vault"},
        {"event", {"The Flood"}, false, "## Event: The Flood\n**Timeline:** Main\n**Description:** Water rises"},
        {"world entries", {"Magic", "Hidden"}, false,
         "## World Entry: Magic\n**Category:** system\nCosts blood.\n\n---\n\n## World Entry: Hidden"},
        {"name and alias give one block, unknown names nothing",
         {"Nobody", "The Miller", "Ghost", "MIRA", "Key"},
         false,
         full_mira + "\n\n---\n\n## Item: Key\n**Type:** tool\n**Significance:** Opens the vault"},
        {"no match at all", {"Nobody", "%", "_"}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> got = resolve(c.names, c.compact);
        EXPECT_EQ(resolve(c.names, c.compact), c.expected);
    }
}

TEST_F(Mentions, UnknownNamesAreOnlyLogged) {
    std::ostringstream stream;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream);
    sink->set_pattern("[%n][%l] %v");
    auto logger = logging::target("app_lib::engine::mentions");
    const auto level = logger->level();
    logger->set_level(spdlog::level::debug);
    logger->sinks().push_back(sink);
    std::optional<std::string> got = resolve({"Nobody", "50%"}, false);
    logger->sinks().pop_back();
    logger->set_level(level);
    EXPECT_EQ(got, std::nullopt);
    EXPECT_EQ(stream.str(),
              "[app_lib::engine::mentions][debug] @mention 'Nobody' did not match any entity\n"
              "[app_lib::engine::mentions][debug] @mention '50%' did not match any entity\n");
}

TEST_F(Mentions, EventWithoutTimelineAndLookupFailures) {
    exec("PRAGMA foreign_keys = OFF; INSERT INTO events (id, timeline_id, name) VALUES ('e9', 'gone', 'Lost')");
    EXPECT_EQ(resolve({"Lost"}, false), std::optional<std::string>("## Event: Lost"));
    SQLite::Database connection = open_db();
    connection.exec("DROP TABLE world_entries");
    EXPECT_THROW(chat::resolve_mentions(connection, {"Mira", "Key", "Nobody"}, false), AppError);
}

TEST(ProfileText, TruncatesOnBoundaries) {
    const std::string long_word(900, 'x');
    const std::string marker = " [truncated — use read_entity for full text]";
    const std::string eight_hundred = std::string(799, 'a') + "é";  // 801 bytes: é straddles the limit
    const std::pair<std::pair<std::string, std::size_t>, std::string> cases[] = {
        {{"Short text.", 800}, "Short text."},
        {{std::string(800, 'a'), 800}, std::string(800, 'a')},
        {{"First part.\n\nSecond part.", 800}, "First part." + marker},
        {{std::string(490, 'a') + " tail, " + std::string(100, 'b'), 500}, std::string(490, 'a') + " tail," + marker},
        {{long_word, 500}, std::string(500, 'x') + marker},
        {{eight_hundred, 800}, std::string(799, 'a') + marker},
        {{"é" + std::string(600, 'b'), 1}, marker},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(chat::truncate_profile_text(input.first, input.second), expected) << input.first.substr(0, 20);
    }
    EXPECT_EQ(chat::labelled_field_line("Role", ""), std::nullopt);
    EXPECT_EQ(chat::labelled_field_line("Role", "lead"), std::optional<std::string>("**Role:** lead"));
}

}  // namespace
}  // namespace pagora::testing
