// The chat turn bench's parts: the loopback Ollama server, the generated project and the turns run directly.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace turn_bench {

using Clock = std::chrono::steady_clock;

/// A fixed vector per text: its bytes spread over the dimensions.
std::vector<float> vector_of(const std::string& text);

/// The reply to an embedding request: `vector_of` each input.
std::string embeddings_reply(const std::string& body);

/// A chunk's metadata as the indexer stores it, as compact JSON text.
std::string chunk_metadata(const std::string& scene_id, int scene_sort_order, const std::string& chapter_id,
                           const std::string& chapter_name, int chapter_index, int book_index);

/// A loopback Ollama server answering the router, the summariser, the embeddings and the answer at once.
class LoopbackOllama {
public:
    LoopbackOllama();
    ~LoopbackOllama();
    int port() const;
    /// When the last generation request arrived.
    Clock::time_point arrived() const;
    void stop();

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

/// What a first turn follows: a changed character and a changed chunk of the index.
void change_project(const std::string& project_id, const std::filesystem::path& working_dir, int turn);

/// Two books of 30 chapters of 10 scenes of 250 words, a cast, memories and notes.
void fill_project(const std::string& project_id, const std::filesystem::path& working_dir);

/// One chunk per scene, embedded as the bench server embeds.
void fill_index(const std::string& project_id, const std::filesystem::path& working_dir);

/// 40 stored messages whose older part the current summary already holds.
void fill_conversation(const std::string& project_id, const std::string& group_id);

/// One step of a turn's trace.
struct TraceStep {
    std::string label;
    double elapsed_ms = 0;
    /// The step's data as JSON text, for a step whose label ends in `_error`.
    std::string error_data;
};

/// One turn as the bench sees it: when it was called and its trace.
struct TurnRun {
    Clock::time_point started;
    std::vector<TraceStep> steps;
};

/// The chat turn command with its managed states, run directly as the dispatcher runs it.
class ChatTurns {
public:
    ChatTurns();
    ~ChatTurns();
    /// One turn on the bench's message; the conversation's new messages are deleted afterwards.
    TurnRun run(const std::string& project_id, const std::string& group_id);

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

}  // namespace turn_bench
