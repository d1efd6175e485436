/// The replies of Ollama's "/api/embed" and OpenAI's "/v1/embeddings": vectors of 32-bit floats.
#pragma once

#include <string>
#include <vector>

#include "json/record_fwd.h"

namespace pagora::providers {

/// One embedding: a JSON array of numbers. Integers become the nearest float, fractions are read as
/// doubles and then rounded, and values beyond the float range become an infinity of the same sign.
struct EmbeddingVector {
    std::vector<float> values;
};

struct OllamaEmbedResp {
    std::vector<EmbeddingVector> embeddings;
};

struct OpenAiEmbedItem {
    EmbeddingVector embedding;
};

/// The entries are taken in array order, whatever "index" they carry.
struct OpenAiEmbedResp {
    std::vector<OpenAiEmbedItem> data;
};

const json::Record<OllamaEmbedResp>& json_record(const OllamaEmbedResp*);
const json::Record<OpenAiEmbedItem>& json_record(const OpenAiEmbedItem*);
const json::Record<OpenAiEmbedResp>& json_record(const OpenAiEmbedResp*);

/// The vectors of an Ollama reply body. Throws ProviderError `Parse` "error decoding response body".
std::vector<std::vector<float>> read_ollama_embed_resp(std::string body);
/// The vectors of an OpenAI reply body, in array order. Throws like read_ollama_embed_resp.
std::vector<std::vector<float>> read_openai_embed_resp(std::string body);

}  // namespace pagora::providers

namespace pagora::json {

template <>
struct Codec<providers::EmbeddingVector> {
    static constexpr const char* expected = "a sequence";
    static providers::EmbeddingVector read(const Node& node, ReadMode mode);
    static Json write(const providers::EmbeddingVector& vector);
};

}  // namespace pagora::json
