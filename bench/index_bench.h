// The index bench's parts: the stub embedding server, the generated project and the timed index runs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace index_bench {

/// The stub embedder on a loopback port: fixed 384-float vectors, one per input, answered at once.
class StubEmbedder {
public:
    StubEmbedder();
    ~StubEmbedder();
    int port() const;
    void stop();

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

/// The reply to an embedding request: `fixed` once per input.
std::string fixed_embeddings_reply(const std::string& body, const std::vector<float>& fixed);

/// One scene of `count` words in paragraphs of about 60, as the editor writes them.
std::string scene_html(std::size_t count, std::size_t seed);

/// The project's books, chapters and scenes in its database, and each scene's manuscript file; returns
/// the scenes' texts in order.
std::vector<std::string> write_project(const std::filesystem::path& root, std::size_t scene_count,
                                       std::size_t scenes_per_chapter, std::size_t words_per_scene);

/// Two runs of the index over the project: a first one and an all-unchanged one, with their times and
/// their results' counts as JSON text.
struct IndexRuns {
    double first_run = 0, unchanged_run = 0;
    std::string indexed, failed, unchanged;
};
IndexRuns index_twice(const std::string& project_id);

}  // namespace index_bench
