// The built-in model bench's input.
#pragma once

#include <string>
#include <vector>

namespace builtin_model_bench {

/// The texts of a file holding a JSON list of strings.
std::vector<std::string> read_texts(const char* path);

}  // namespace builtin_model_bench
