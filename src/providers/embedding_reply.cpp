/*
 * Decodes the embedding replies of Ollama and OpenAI into plain lists of float vectors. The two
 * readers differ only in the shape around the numbers; both go through decode, which uses the
 * records here and the Codec at the end of the file for each array of numbers.
 */
#include "providers/embedding_reply.h"

#include "json/record.h"
#include "providers/provider_error.h"
#include "providers/provider_http.h"
#include "providers/provider_types.h"

namespace pagora::providers {

using json::field;

const json::Record<OllamaEmbedResp>& json_record(const OllamaEmbedResp*) {
    static const json::Record<OllamaEmbedResp> record{"OllamaEmbedResp", {field("embeddings", &OllamaEmbedResp::embeddings)}};
    return record;
}

const json::Record<OpenAiEmbedItem>& json_record(const OpenAiEmbedItem*) {
    static const json::Record<OpenAiEmbedItem> record{"OpenAiEmbedItem", {field("embedding", &OpenAiEmbedItem::embedding)}};
    return record;
}

const json::Record<OpenAiEmbedResp>& json_record(const OpenAiEmbedResp*) {
    static const json::Record<OpenAiEmbedResp> record{"OpenAiEmbedResp", {field("data", &OpenAiEmbedResp::data)}};
    return record;
}

namespace {

template <class T>
T decode(std::string body) {
    // Any JSON fault is replaced by one fixed parse error, so the detail of what was wrong is
    // dropped here. Other exceptions pass through.
    try {
        return json::from_text<T>(std::move(body));
    } catch (const json::Error&) {
        throw ProviderError::parse(decode_error_text);
    }
}

}  // namespace

std::vector<std::vector<float>> read_ollama_embed_resp(std::string body) {
    std::vector<std::vector<float>> out;
    // The loop keeps the temporary reply alive because it binds directly to a data member of it,
    // so the vectors can be moved out. An accessor returning a reference would not extend that
    // lifetime before C++23.
    for (EmbeddingVector& vector : decode<OllamaEmbedResp>(std::move(body)).embeddings) out.push_back(std::move(vector.values));
    return out;
}

std::vector<std::vector<float>> read_openai_embed_resp(std::string body) {
    std::vector<std::vector<float>> out;
    for (OpenAiEmbedItem& item : decode<OpenAiEmbedResp>(std::move(body)).data) out.push_back(std::move(item.embedding.values));
    return out;
}

}  // namespace pagora::providers

namespace pagora::json {

providers::EmbeddingVector Codec<providers::EmbeddingVector>::read(const Node& node, ReadMode) {
    if (node.type == Node::Type::broken) throw_broken(node);
    if (node.type != Node::Type::array) throw_invalid_type(node, expected);
    providers::EmbeddingVector out;
    Node storage;
    // storage has to live as long as array, which may refer to it.
    const Node& array = unpacked(node, storage);
    out.values.reserve(array.items.size());
    for (const Node& item : array.items) {
        if (item.type == Node::Type::broken) throw_broken(item);
        if (item.type != Node::Type::number) throw_invalid_type(item, "f32");
        // 2^60 + 2^36 + 1 shows the difference: rounded directly it becomes 2^60 + 2^37, while a
        // double would first lose the 1 and leave a tie that goes down to 2^60.
        switch (item.number) {
        // Integers round straight to the nearest float, not through a double.
        case Node::Number::unsigned_int: out.values.push_back(static_cast<float>(item.unsigned_value)); break;
        case Node::Number::signed_int: out.values.push_back(static_cast<float>(item.signed_value)); break;
        default: out.values.push_back(providers::nearest_float(item.float_value)); break;
        }
    }
    // Tested after the loop, so a bad item is reported ahead of the array's own state. Without
    // this test the items read so far would pass for a whole vector.
    if (node.incomplete) throw_broken(node);
    return out;
}

Json Codec<providers::EmbeddingVector>::write(const providers::EmbeddingVector& vector) {
    Json out = Json::array();
    // A plain cast would make 0.1f the double 0.10000000149011612, and those extra digits would
    // show in the JSON.
    for (float value : vector.values) out.push_back(providers::widen_shortest(value));
    return out;
}

}  // namespace pagora::json
