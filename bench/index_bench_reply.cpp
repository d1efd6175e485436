/*
 * Answers an embedding request without computing anything: it counts the inputs in the body and
 * repeats one vector that often.
 */
#include <nlohmann/json.hpp>

#include "json/document.h"

#include "index_bench.h"

namespace index_bench {

std::string fixed_embeddings_reply(const std::string& body, const std::vector<float>& fixed) {
    const pagora::json::Document request = pagora::json::parse(body);
    const pagora::json::Node* input = request.root.is_object() ? request.root.find("input") : nullptr;
    // A missing or null input, or a body that is no object, gives an empty list; a single string
    // counts as one input.
    std::size_t count = !input || input->is_null() ? 0
                        : input->is_array()        ? input->items.size()
                        : input->is_object()       ? input->members.size()
                                                   : 1;
    nlohmann::json vectors = nlohmann::json::array();
    for (std::size_t index = 0; index < count; ++index) vectors.push_back(fixed);
    return nlohmann::json{{"embeddings", vectors}}.dump();
}

}  // namespace index_bench
