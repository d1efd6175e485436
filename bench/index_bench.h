// The index benchmark's set-up: the stub embedding server and the generated project.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace index_bench {

/// The stub embedder: fixed 384-float vectors, one per input, answered at once. Bound to a free port of
/// 127.0.0.1 and listening on a thread of its own once constructed.
class StubEmbedder {
public:
    StubEmbedder();
    ~StubEmbedder();
    int port() const;
    /// Stops the server and joins its thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// One book of `scene_count` scenes of `words_per_scene` words, `scenes_per_chapter` to a chapter, in the
/// project database under `root` and as manuscript files in its "manuscripts" folder (which exists);
/// answers the scenes' texts in order.
std::vector<std::string> write_project(const std::filesystem::path& root, std::size_t scene_count,
                                       std::size_t scenes_per_chapter, std::size_t words_per_scene);

}  // namespace index_bench
