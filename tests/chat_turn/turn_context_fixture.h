/// Whole chat turns over a project with a book, two chapters, scenes and characters, with the trace on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat_turn_fixture.h"
#include "index/vector_store.h"
#include "json/record.h"

namespace pagora::testing {

class TurnContextTest : public ChatTurnTest {
protected:
    using Reply = ScriptedModelServer::Reply;

    void SetUp() override;

    void exec(const std::string& sql);

    /// Runs one turn with an answer scripted ("Fine." unless given); the turn must succeed.
    void run(json::Json args);
    void run(json::Json args, Reply reply);

    json::Json route();
    /// The data of the first trace step with that label; null when there is none.
    json::Json step(const std::string& label);
    json::Json last_answer_request();
    std::string system_prompt();

    void add_message(const std::string& role, const std::string& content, int second);

    void add_chunk(index::VectorStore& store, const std::string& path, int chunk, const std::string& content,
                   const nlohmann::json& metadata, std::vector<float> vector = {1, 0, 0});
    std::filesystem::path vectors() const;
};

}  // namespace pagora::testing
