/// The one way texts become vectors: the built-in model, an Ollama server or the OpenAI embeddings API.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "providers/provider_client.h"
#include "settings/settings.h"

namespace pagora::index {

/// The built-in sentence-embedding model, run in the process.
struct BuiltInEmbedder {};

using EmbeddingClient = std::variant<BuiltInEmbedder, providers::OllamaClient, providers::OpenAiClient>;

/// The client that `embedding_provider` names; does no input or output and never fails.
EmbeddingClient embedding_client_from_settings(const settings::Settings& settings);

/// The model name stored with indexed scenes: "all-MiniLM-L6-v2" for the built-in model, else `model`.
std::string model_name_of_run(const EmbeddingClient& client, const std::string& model);

/// One vector per text, in order, in one request. Every failure is the invalid AppError: the built-in
/// model's own text, "Embedding task panicked: {}", or "Ollama embedding failed: {}" / "OpenAI embedding
/// failed: {}" around the provider error's text; a reply whose count of vectors differs from the count
/// of texts fails with "Embedding returned {} vectors for {} texts".
std::vector<std::vector<float>> embed_texts(const EmbeddingClient& client, std::vector<std::string> texts,
                                            const std::string& model);

}  // namespace pagora::index
