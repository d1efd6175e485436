/*
 * Registers two commands that run texts through the process-wide model and return nested JSON
 * arrays, one inner array per text in input order. They share that model with the rest of the
 * process, so a command may be the call that loads it.
 */
#include "index/builtin/builtin_dev_commands.h"

#include "index/builtin/builtin_embedder.h"
#include "index/builtin/builtin_model.h"
#include "ipc/command.h"

namespace pagora::index::builtin {

void register_builtin_model_dev_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    // The ids come back without padding, so the inner arrays can differ in length.
    registry.add(ipc::command("dev_builtin_tokenize", RunMode::task, {"texts"},
                              [](const std::vector<std::string>& texts) {
                                  json::Json lists = json::Json::array();
                                  for (const auto& ids : process_embeddings().tokenize(texts)) {
                                      json::Json list = json::Json::array();
                                      for (std::int32_t id : ids) list.push_back(id);
                                      lists.push_back(std::move(list));
                                  }
                                  return lists;
                              }));
    // An empty list of texts gives an empty array without loading the model.
    registry.add(ipc::command("dev_builtin_embed", RunMode::task, {"texts"}, [](std::vector<std::string> texts) {
        json::Json vectors = json::Json::array();
        for (const auto& vector : embed_with_builtin_model(std::move(texts))) {
            json::Json values = json::Json::array();
            for (float value : vector) values.push_back(value);
            vectors.push_back(std::move(values));
        }
        return vectors;
    }));
}

}  // namespace pagora::index::builtin
