/// The per-user application-data folder, the paths inside it, and the Ollama and OpenAI clients.
#pragma once

#include <filesystem>
#include <string>

#include "settings/http_client.h"

namespace pagora {

/// $PAGORA_DATA_DIR when set, else $XDG_DATA_HOME/Pagora (default ~/.local/share/Pagora).
/// Fails with the "io" AppError "Could not determine Application Support directory" when neither
/// the override, XDG_DATA_HOME nor HOME is set. Creates nothing.
std::filesystem::path app_data_dir();
/// app_data_dir() / "projects"
std::filesystem::path projects_base_dir();
/// app_data_dir() / "settings.json"
std::filesystem::path settings_file_path();

/// An Ollama server: its base address without trailing "/", and a client that must connect within
/// 10 seconds but has no limit on the whole request.
struct OllamaClient {
    std::string base_url;
    HttpClient client;
};

/// The OpenAI API: its fixed origin, the key as given, and a client with 300 seconds per request.
struct OpenAiClient {
    std::string base_url;
    std::string api_key;
    HttpClient client;
};

OllamaClient new_ollama_client(std::string base_url);
OpenAiClient new_openai_client(std::string api_key);

/// The URL with every trailing "/" removed.
std::string without_trailing_slashes(std::string url);

}  // namespace pagora
