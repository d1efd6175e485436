#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "builtin_model_bench.h"

namespace builtin_model_bench {

std::vector<std::string> read_texts(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str()).get<std::vector<std::string>>();
}

}  // namespace builtin_model_bench
