/*
 * Gives reply bodies straight to the two embedding readers, with no server between, and compares
 * the floats exactly. Accepted bodies are checked for each reader in its own test, and refused
 * ones for both in a shared table that expects a single error text.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "providers/embedding_reply.h"
#include "providers/provider_error.h"

using pagora::providers::ProviderError;
using pagora::providers::read_ollama_embed_resp;
using pagora::providers::read_openai_embed_resp;

namespace pagora {
namespace {

using Vectors = std::vector<std::vector<float>>;

const float infinity = std::numeric_limits<float>::infinity();

// 16777217 is 2^24 + 1 and lies halfway between two floats; the tie goes to the even one,
// 16777216. The largest unsigned value, 2^64 - 1, rounds up to 2^64. 1e39 is above the float
// maximum of about 3.4e38 and becomes infinity rather than an error. Empty vectors keep their
// place in the list.
TEST(EmbeddingReply, OllamaVectors) {
    const std::pair<const char*, Vectors> cases[] = {
        {R"({"embeddings":[[1,1.0,-2],[0.1,3e2,-0.5]],"model":"x"})", {{1.0f, 1.0f, -2.0f}, {0.1f, 300.0f, -0.5f}}},
        {R"({"embeddings":[]})", {}},
        {R"({"embeddings":[[],[7]]})", {{}, {7.0f}}},
        // Integers round to the nearest float directly; numbers beyond the float range are infinities.
        {R"({"embeddings":[[16777217,-9223372036854775808,18446744073709551615]]})",
         {{16777216.0f, -9223372036854775808.0f, 18446744073709551615.0f}}},
        {R"({"embeddings":[[1e39,-1e39,3.4028235e38]]})", {{infinity, -infinity, std::numeric_limits<float>::max()}}},
    };
    for (const auto& [body, vectors] : cases) {
        EXPECT_EQ(read_ollama_embed_resp(body), vectors) << body;
    }
}

// The index field has no effect: the item with index 1 stands first in the reply and stays first
// in the result.
TEST(EmbeddingReply, OpenAiVectorsInArrayOrder) {
    EXPECT_EQ(read_openai_embed_resp(
                  R"({"object":"list","data":[{"index":1,"embedding":[2]},{"index":0,"embedding":[1,0.25]}],"usage":{}})"),
              (Vectors{{2.0f}, {1.0f, 0.25f}}));
    EXPECT_EQ(read_openai_embed_resp(R"({"data":[]})"), Vectors{});
}

TEST(EmbeddingReply, UnreadableReplies) {
    // The flag picks the reader: true for Ollama, false for OpenAI.
    const std::pair<bool, const char*> cases[] = {
        {true, R"({"embeddings":null})"},
        {true, R"({})"},
        {true, R"({"embeddings":[[1,null]]})"},
        {true, R"({"embeddings":[["1"]]})"},
        {true, R"({"embeddings":[[[1]]]})"},
        {true, R"({"embeddings":[[true]]})"},
        {true, R"({"embeddings":[],"embeddings":[]})"},
        {true, R"({"embeddings":[]} x)"},
        {false, R"({"data":null})"},
        {false, R"({"data":[{"index":0}]})"},
        {false, R"({"data":[{"embedding":{}}]})"},
        {false, R"({"data":{}})"},
    };
    for (const auto& [ollama, body] : cases) {
        try {
            if (ollama) read_ollama_embed_resp(body);
            else read_openai_embed_resp(body);
            // Reached only when the reader did not throw; without it a body wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << body << " was read";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.display(), "Failed to parse response: error decoding response body") << body;
        }
    }
}

}  // namespace
}  // namespace pagora
