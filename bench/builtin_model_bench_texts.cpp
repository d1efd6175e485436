/*
 * Loads the whole file into memory, parses it strictly as JSON and copies its strings out in list
 * order; a root that is not a list, or a single item that is not a string, throws.
 */
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "json/document.h"

#include "builtin_model_bench.h"

namespace builtin_model_bench {

std::vector<std::string> read_texts(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const pagora::json::Document list = pagora::json::parse_strict(text.str());
    if (!list.root.is_array()) throw std::runtime_error("the texts are not a JSON list");
    std::vector<std::string> texts;
    for (const pagora::json::Node& item : list.root.items) {
        if (!item.is_string()) throw std::runtime_error("a text is not a JSON string");
        texts.push_back(item.text);
    }
    return texts;
}

}  // namespace builtin_model_bench
