/*
 * Takes the home and configuration folders from the environment, then reads user-dirs.dirs for an
 * entry that overrides $HOME/Documents. A file that cannot be opened yields no lines and so leaves
 * the default. Whatever comes out must be an existing folder, or the home folder is answered
 * instead.
 */
#include "files/documents_folder.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace pagora::files {

namespace {

// An unset variable and an empty one both give an empty path.
std::filesystem::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

/// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a quoted "$HOME/…" or absolute path, as the
/// file's writer puts it (the home folder itself when the folder is switched off); none when the file
/// names none.
std::optional<std::filesystem::path> documents_entry(const std::filesystem::path& file, const std::filesystem::path& home) {
    std::ifstream in(file);
    std::string line;
    std::optional<std::filesystem::path> found;
    static constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    // The loop runs to the end, so the last of several usable lines wins, and a malformed line
    // leaves an earlier find in place.
    while (std::getline(in, line)) {
        std::string_view text(line);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (!text.starts_with(key)) continue;
        text.remove_prefix(key.size());
        if (text.size() < 2 || text.front() != '"') continue;
        std::size_t end = text.find('"', 1);
        if (end == std::string_view::npos) continue;
        std::string_view value = text.substr(1, end - 1);
        if (value.starts_with("$HOME")) {
            std::string_view rest = value.substr(5);
            // "$HOMER/x" leaves "R/x" and is skipped. "$HOME/Docs" leaves "/Docs", whose slashes
            // must go, as joining an absolute path would replace `home`.
            if (!rest.empty() && rest.front() != '/') continue;
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            found = rest.empty() ? home : home / rest;
        } else if (value.starts_with('/')) {
            found = std::filesystem::path(value);
        }
    }
    return found;
}

}  // namespace

std::filesystem::path documents_folder() {
    std::filesystem::path home = env_path("HOME");
    if (home.empty()) return {};
    std::filesystem::path config = env_path("XDG_CONFIG_HOME");
    if (config.empty() || !config.is_absolute()) config = home / ".config";
    std::filesystem::path documents = documents_entry(config / "user-dirs.dirs", home).value_or(home / "Documents");
    std::error_code error;
    return std::filesystem::is_directory(documents, error) ? documents : home;
}

}  // namespace pagora::files
