/*
 * Gives an index test its own project on disk and a local server that answers as Ollama would.
 * SetUp creates the folder and database, registers the embedding handler, starts the server, and
 * last saves settings that point at its address. The handler reads reply_status, reply_body and
 * extra_vectors at request time, so a test steers later replies by changing them.
 */
#include "index/index_fixture.h"

namespace pagora::index::testing {

void IndexTest::SetUp() {
    project_id = db::new_uuid();
    root = db::project_dir(project_id);
    std::filesystem::create_directories(root / "manuscripts");
    db::init_or_migrate_database(root / "database.sqlite");
    server.post("/api/embed", [this](const httplib::Request& request, httplib::Response& response) {
        // Requests run off the test's thread, so the reply fields are read under the mutex.
        std::lock_guard lock(mutex);
        // The front status is not removed, so the same reply repeats until the test clears the
        // list.
        if (!reply_status.empty()) {
            response.status = reply_status.front();
            response.set_content(reply_body, "application/json");
            return;
        }
        nlohmann::json body = nlohmann::json::parse(request.body);
        nlohmann::json vectors = nlohmann::json::array();
        // With 2 texts and extra_vectors at 1 the reply holds 3 vectors, the last made from an
        // empty text.
        std::size_t count = body["input"].size() + extra_vectors;
        for (std::size_t index = 0; index < count; ++index) {
            std::string text = index < body["input"].size() ? body["input"][index].get<std::string>() : "";
            vectors.push_back(vector_for(text));
        }
        response.set_content(nlohmann::json{{"embeddings", vectors}}.dump(), "application/json");
    });
    base_url = server.start();
    use_ollama(base_url, "nomic-embed-text");
}

std::vector<float> IndexTest::vector_for(const std::string& text) {
    std::vector<float> vector(4, 0.0f);
    for (char c : text) {
        if (c >= 'a' && c <= 'z') vector[static_cast<std::size_t>(c - 'a') % 4] += 1.0f;
    }
    // Keeps the vector from being all zero when the text has no lowercase letters: "aaaa" gives
    // {4, 0, 0, 0.01} and "" gives {0, 0, 0, 0.01}.
    vector[3] += 0.01f;
    return vector;
}

void IndexTest::use_ollama(const std::string& url, const std::string& model) {
    settings::Settings settings = settings::settings_default();
    settings.embedding_provider = settings::EmbeddingProvider::ollama;
    settings.ollama_base_url = url;
    settings.embedding_model = model;
    settings::save_settings(settings);
}

void IndexTest::use_builtin() {
    settings::Settings settings = settings::settings_default();
    settings::save_settings(settings);
}

void IndexTest::exec(const std::string& sql) {
    SQLite::Database connection = db::open_project_database(project_id);
    connection.exec(sql);
}

void IndexTest::write_manuscript(const std::string& relative, const std::string& text) {
    std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string IndexTest::vector_value(const std::string& query) {
    SQLite::Database store(root / "vectors" / "embeddings.sqlite");
    SQLite::Statement statement(store, query);
    if (!statement.executeStep()) return "";
    return statement.getColumn(0).getString();
}

// The query must yield a number, as COUNT does; without a row, stoi throws on the empty text.
int IndexTest::vector_count(const std::string& query) { return std::stoi(vector_value(query)); }

std::vector<::pagora::testing::SeenRequest> IndexTest::embed_requests() { return server.seen(); }

}  // namespace pagora::index::testing
