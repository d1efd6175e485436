/// Test seams of the built-in model: its tokenizer and its vectors.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::index::builtin {

/// `dev_builtin_tokenize` {"texts"} → each text's token ids; `dev_builtin_embed` {"texts"} → the vectors.
void register_builtin_model_dev_commands(ipc::Registry& registry);

}  // namespace pagora::index::builtin
