/*
 * Builds the project that the summary tests read, sends the summary command and takes apart the
 * request that reached the model server. SetUp creates the folder, the database, the rows and the
 * manuscript files in that order, and gives the model a default reply. Tests may then overwrite a
 * manuscript or the reply before calling summarise, and sent can be called afterwards to get the
 * prompts.
 */
#include "brainstorm/ai_summaries_fixture.h"

#include <SQLiteCpp/Statement.h>

#include "database/connection.h"
#include "database/project_layout.h"

namespace pagora::testing {

using Reply = BrainstormModelServer::Reply;

void SummaryTest::SetUp() {
    BrainstormTest::SetUp();
    project_id = db::new_uuid();
    root = data.path() / "projects" / project_id;
    std::filesystem::create_directories(root / "manuscripts");
    db::init_or_migrate_database(root / "database.sqlite");
    // Rows go in with foreign keys off, so a relationship may name a character that is gone.
    SQLite::Database db = db::open_connection(root / "database.sqlite");
    // Landing is inserted before Takeoff but has the later position, so insertion order cannot
    // pass for chapter order. Padded texts such as "  Mara leaves.  " show whether values are
    // trimmed, and r2 names ch3, which has no row.
    db.exec(R"(
        INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Skies', 0), ('b2', 'Empty', 1);
        INSERT INTO chapters (id, book_id, name, sort_order, summary) VALUES
            ('c2', 'b1', 'Landing', 2, ''), ('c1', 'b1', 'Takeoff', 1, '  Mara leaves.  '),
            ('c3', 'b2', 'Vault', 0, '');
        INSERT INTO characters (id, name, aliases, role, description) VALUES
            ('ch1', 'Mara', '["M"]', 'protagonist', ' A pilot. '), ('ch2', 'Oren', '[]', 'antagonist', '');
        INSERT INTO relationships (id, character_a_id, character_b_id, type, label, bidirectional) VALUES
            ('r1', 'ch1', 'ch2', 'rival', 'Old debts', 0), ('r2', 'ch3', 'ch1', 'enemy', '', 1);
        INSERT INTO locations (id, name, location_type) VALUES ('l1', 'Dock', ' harbour ');
    )");
    add_scene(db, "s1", "c2", 1, "", "manuscripts/s1.md", R"(["ch1","ch2","ch3"])", "ch1", "l1");
    // Has neither a file on disk nor a synopsis, and its character list is not JSON; a chapter
    // summary must get past it.
    add_scene(db, "s2", "c2", 2, "", "manuscripts/missing.md", "not json", "", "");
    add_scene(db, "s3", "c2", 3, " Oren waits. ", "", "[]", "", "");
    // From the project folder this path leads to projects/secret.md, which is written below. A
    // read that followed it would find text and not fail by accident.
    add_scene(db, "s9", "c3", 1, "", "../secret.md", "[]", "", "");
    add_scene(db, "s8", "gone", 1, "", "manuscripts/s8.md", "[]", "", "");
    write_text("manuscripts/s1.md", "Mara lands the ship.");
    write_text("manuscripts/s8.md", "Alone.");
    write_file(data.path() / "projects" / "secret.md", "TOP SECRET");
    // The reply is padded with spaces and a line break so that a test can see the answer trimmed.
    model.script = [](int) { return Reply{200, ollama_reply("  - Mara lands.\n")}; };
}

void SummaryTest::add_scene(SQLite::Database& db, const char* id, const char* chapter, int order,
                            const char* synopsis, const char* path, const char* characters, const char* pov,
                            const char* location) {
    SQLite::Statement insert(db, "INSERT INTO scenes (id, chapter_id, sort_order, synopsis, manuscript_path, "
                                 "character_ids, pov_character_id, location_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, id);
    insert.bind(2, chapter);
    insert.bind(3, order);
    insert.bind(4, synopsis);
    insert.bind(5, path);
    insert.bind(6, characters);
    // A parameter left unbound is NULL in SQLite, so an empty argument stores no reference instead
    // of an empty id.
    if (*pov) insert.bind(7, pov);
    if (*location) insert.bind(8, location);
    insert.exec();
}

void SummaryTest::write_text(const std::string& relative, const std::string& text) { write_file(root / relative, text); }

SummaryTest::Outcome SummaryTest::summarise(const std::string& type, const std::string& id, std::string project) {
    pagora::json::Json args = pagora::json::Json::object();
    // An empty project means the fixture's own one, so an empty project id cannot be sent through
    // this helper.
    args["projectId"] = project.empty() ? project_id : project;
    args["targetType"] = type;
    args["targetId"] = id;
    return call("generate_ai_summary", args);
}

std::pair<std::string, std::string> SummaryTest::sent() {
    std::vector<std::string> bodies = model.seen_bodies();
    // Exactly one request is expected. EXPECT is used since gtest's ASSERT macros cannot return
    // from a function with a result; the check on the next line then avoids reading a missing
    // body.
    EXPECT_EQ(bodies.size(), 1u);
    if (bodies.empty()) return {};
    nlohmann::json messages = nlohmann::json::parse(bodies[0])["messages"];
    EXPECT_EQ(messages.size(), 2u);
    // Ollama is told not to think in the first user message of a request without tools.
    std::string user = messages[1]["content"];
    const std::string no_think = "/no_think\n";
    EXPECT_EQ(user.rfind(no_think, 0), 0u);
    // The prefix is removed so that tests compare only the prompt text.
    if (user.rfind(no_think, 0) == 0) user.erase(0, no_think.size());
    return {messages[0]["content"], user};
}

}  // namespace pagora::testing
