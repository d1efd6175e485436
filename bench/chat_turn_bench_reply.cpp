/*
 * Answers with one vector per input, in the order given. `input` may be a list or a single string;
 * when it is missing or of another kind, the `embeddings` list is empty.
 */
#include <nlohmann/json.hpp>

#include "json/document.h"

#include "chat_turn_bench.h"

namespace turn_bench {

std::string embeddings_reply(const std::string& body_text) {
    nlohmann::json vectors = nlohmann::json::array();
    const pagora::json::Document body = pagora::json::parse(body_text);
    const pagora::json::Node* inputs = body.root.is_object() ? body.root.find("input") : nullptr;
    if (inputs && inputs->is_array()) {
        for (const pagora::json::Node& input : inputs->items) vectors.push_back(vector_of(input.text));
    } else if (inputs && inputs->is_string()) {
        vectors.push_back(vector_of(inputs->text));
    }
    return nlohmann::json{{"embeddings", vectors}}.dump();
}

}  // namespace turn_bench
