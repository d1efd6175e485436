// The chat turn benchmark's set-up: the loopback Ollama server, and the project (its books, index and
// conversation, and the change before a first turn).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace chat_turn_bench {

constexpr int embedding_size = 384;

/// A fixed vector per text: its bytes spread over the dimensions.
std::vector<float> vector_of(const std::string& text);

/// The loopback Ollama server: it answers the summariser and the router at once, the generation request
/// with a short answer (noting when it arrived), and embeddings with vector_of. Bound to a free port of
/// 127.0.0.1 and listening on a thread of its own once constructed.
class OllamaStub {
public:
    OllamaStub();
    ~OllamaStub();
    int port() const;
    /// When the latest generation request arrived.
    std::chrono::steady_clock::time_point arrived() const;
    /// Stops the server and joins its thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// What a first turn follows: a changed character and a changed chunk of the index.
void change_project(const std::string& project_id, const std::filesystem::path& working_dir, int turn);
/// Two books of 30 chapters of 10 scenes of 250 words, a cast, memories and notes.
void fill_project(const std::string& project_id, const std::filesystem::path& working_dir);
/// One chunk per scene, embedded as the bench server embeds.
void fill_index(const std::string& project_id, const std::filesystem::path& working_dir);
/// 40 stored messages whose older part the current summary already holds.
void fill_conversation(const std::string& project_id, const std::string& group_id);

}  // namespace chat_turn_bench
