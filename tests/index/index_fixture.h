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
    void SetUp() override;

    /// Vectors that tell texts apart by their letters, so that searches rank predictably.
    static std::vector<float> vector_for(const std::string& text);

    void use_ollama(const std::string& url, const std::string& model);
    void use_builtin();

    void exec(const std::string& sql);
    void write_manuscript(const std::string& relative, const std::string& text);
    /// One column of one row of the vector store, as text ("" when there is none).
    std::string vector_value(const std::string& query);
    int vector_count(const std::string& query);
    std::vector<::pagora::testing::SeenRequest> embed_requests();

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
