/*
 * Sets up a small project, plays chat turns against a scripted model server, and looks up what a
 * turn sent and reported. A test adjusts the settings, adds messages or chunks, and calls run(),
 * which scripts the answer and sends the message. After that, route() and step() read the events
 * of that turn, while system_prompt() reads the request the model received. Rows are written
 * straight to the databases, so a test controls their times and vectors.
 */
#include "chat_turn/turn_context_fixture.h"

#include <cstdio>

#include "chat_turn/provider_streams.h"

namespace pagora::testing {
namespace {

// The text comes in one piece, followed by an empty one marked as done, which ends the stream.
ScriptedModelServer::Reply answer(const std::string& text = "Fine.") {
    return {200, {ollama_line(text), ollama_line("", true)}};
}

}  // namespace

void TurnContextTest::SetUp() {
    // Has to come first: exec below needs the project that the base class provides.
    ChatTurnTest::SetUp();
    // These changes are made in memory; tests call write_settings() once their own are added.
    settings.provider_type = settings::ProviderType::ollama;
    settings.show_trace = true;
    // Parents go in before the rows that refer to them: books, chapters and characters, then
    // scenes.
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Book 1', 0)");
    exec("INSERT INTO chapters (id, book_id, name, sort_order) VALUES ('c1', 'b1', 'Arrival', 0), "
         "('c2', 'b1', 'Storm', 1)");
    exec("INSERT INTO characters (id, name, role) VALUES ('mara', 'Mara', 'protagonist'), "
         "('tom', 'Tom', 'supporting')");
    exec("INSERT INTO scenes (id, chapter_id, sort_order, synopsis, pov_character_id) VALUES "
         "('s1', 'c1', 0, 'Mara lands at the harbour.', 'mara'), ('s2', 'c1', 1, '', NULL), "
         "('s3', 'c2', 0, '', NULL)");
}

void TurnContextTest::exec(const std::string& sql) {
    SQLite::Database connection = db::open_project_database(project_id);
    connection.exec(sql);
}

void TurnContextTest::run(json::Json args) { run(std::move(args), answer()); }

void TurnContextTest::run(json::Json args, Reply reply) {
    // Drops the events of earlier turns, so that route() can expect exactly one.
    events.clear();
    // The reply must be waiting before the command runs, because the model is asked during the
    // call.
    model.script(std::move(reply));
    Outcome outcome = call("chat_send_message", args);
    // A fatal assertion leaves this function alone; the calling test carries on after it.
    ASSERT_TRUE(outcome.ok) << outcome.answer.dump();
}

json::Json TurnContextTest::route() {
    auto routes = events_of("route");
    EXPECT_EQ(routes.size(), 1u);
    return routes.empty() ? json::Json() : routes[0]["data"];
}

// Searches the last trace and returns the data of the first step with this label. JSON null stands
// for no trace or no such step, so a test can check that something did not happen.
json::Json TurnContextTest::step(const std::string& label) {
    auto traces = events_of("trace");
    if (traces.empty()) return nullptr;
    for (const json::Json& entry : traces.back()["data"]["steps"]) {
        if (entry["label"] == label) return entry["data"];
    }
    return nullptr;
}

json::Json TurnContextTest::last_answer_request() {
    auto requests = model.requests();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? json::Json() : json::Json::parse(requests.back().body);
}

std::string TurnContextTest::system_prompt() {
    // Takes the first message of the request as the system prompt.
    return last_answer_request()["messages"][0]["content"].get<std::string>();
}

void TurnContextTest::add_message(const std::string& role, const std::string& content, int second) {
    char stamp[40];
    // Splits the count into minutes and seconds: 75 gives 00:01:15. Values from 0 to 3599 keep the
    // fields at two digits, so the stamps sort as text in order of time.
    std::snprintf(stamp, sizeof stamp, "2026-01-01T00:%02d:%02d.000Z", second / 60, second % 60);
    exec("INSERT INTO chat_messages (id, group_id, role, content, created_at) VALUES ('" + db::new_uuid() + "', '" +
         group_id + "', '" + role + "', '" + content + "', '" + stamp + "')");
}

void TurnContextTest::add_chunk(index::VectorStore& store, const std::string& path, int chunk,
                                const std::string& content, const nlohmann::json& metadata, std::vector<float> vector) {
    // The collection is fixed to the seeded book b1, which is why it has no placeholder and ?2 is
    // the path.
    db::Statement insert(store.connection(),
                         "INSERT INTO chunks (id, collection, source_path, chunk_index, content, metadata_json, "
                         "embedding, dimensions) VALUES (?1, 'book:b1', ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.bind(1, db::new_uuid());
    insert.bind(2, path);
    insert.bind(3, static_cast<std::int64_t>(chunk));
    insert.bind(4, content);
    insert.bind(5, metadata.dump());
    insert.bind_blob(6, index::encode_embedding(vector));
    // The vector is stored as an encoded blob, with its length in the next column: three for {1,
    // 0, 0}.
    insert.bind(7, static_cast<std::int64_t>(vector.size()));
    insert.execute();
}

std::filesystem::path TurnContextTest::vectors() const { return std::filesystem::path(working_dir()) / "vectors"; }

}  // namespace pagora::testing
