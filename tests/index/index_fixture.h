/// A scratch project with a recording loopback Ollama embedding server, for the index tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <SQLiteCpp/Database.h>

#include "base/app_error.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/loopback_server.h"
#include "support/scratch_data_dir.h"

namespace pagora::index::testing {

class IndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        project_id = db::new_uuid();
        root = db::project_dir(project_id);
        std::filesystem::create_directories(root / "manuscripts");
        db::init_or_migrate_database(root / "database.sqlite");
        server.post("/api/embed", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            if (!reply_status.empty()) {
                response.status = reply_status.front();
                response.set_content(reply_body, "application/json");
                return;
            }
            nlohmann::json body = nlohmann::json::parse(request.body);
            nlohmann::json vectors = nlohmann::json::array();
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

    /// Vectors that tell texts apart by their letters, so that searches rank predictably.
    static std::vector<float> vector_for(const std::string& text) {
        std::vector<float> vector(4, 0.0f);
        for (char c : text) {
            if (c >= 'a' && c <= 'z') vector[static_cast<std::size_t>(c - 'a') % 4] += 1.0f;
        }
        vector[3] += 0.01f;
        return vector;
    }

    void use_ollama(const std::string& url, const std::string& model) {
        settings::Settings settings = settings::settings_default();
        settings.embedding_provider = settings::EmbeddingProvider::ollama;
        settings.ollama_base_url = url;
        settings.embedding_model = model;
        settings::save_settings(settings);
    }
    void use_builtin() {
        settings::Settings settings = settings::settings_default();
        settings::save_settings(settings);
    }

    void exec(const std::string& sql) {
        SQLite::Database connection = db::open_project_database(project_id);
        connection.exec(sql);
    }
    void write_manuscript(const std::string& relative, const std::string& text) {
        std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
        out << text;
    }
    /// One column of one row of the vector store, as text ("" when there is none).
    std::string vector_value(const std::string& query) {
        SQLite::Database store(root / "vectors" / "embeddings.sqlite");
        SQLite::Statement statement(store, query);
        if (!statement.executeStep()) return "";
        return statement.getColumn(0).getString();
    }
    int vector_count(const std::string& query) { return std::stoi(vector_value(query)); }
    std::vector<::pagora::testing::SeenRequest> embed_requests() { return server.seen(); }

    /// The AppError message the body throws, or "" when it succeeds.
    template <class F>
    static std::string failure_of(F&& body) {
        try {
            body();
        } catch (const AppError& error) {
            return error.message();
        }
        return "";
    }

    ::pagora::testing::ScratchDataDir data_dir;
    std::string project_id;
    std::filesystem::path root;
    ::pagora::testing::LoopbackServer server;
    std::string base_url;
    std::mutex mutex;
    std::vector<int> reply_status;
    std::string reply_body;
    std::size_t extra_vectors = 0;
};

}  // namespace pagora::index::testing
