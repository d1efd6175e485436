/// The built-in sentence-embedding model, run on the CPU.
#pragma once

#include <string>
#include <vector>

namespace pagora::index::builtin {

/// Embeds the texts with the built-in model: one unit-length vector per text, in input order. Loads the model
/// once per process (blocking) and throws AppError of kind invalid with the failure's text.
std::vector<std::vector<float>> embed_with_builtin_model(std::vector<std::string> texts);

}  // namespace pagora::index::builtin
