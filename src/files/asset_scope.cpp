/*
 * Turns a requested path into a resolved file, or refuses it with nullopt. The project check first
 * runs the general one, then tests the folder layout on the resolved result. Both look up their
 * root folder on each call and treat a failed lookup as a refusal. The media type comes from the
 * extension alone, without opening the file.
 */
#include "files/asset_scope.h"

#include <cctype>
#include <system_error>
#include <utility>

#include "files/app_paths.h"

namespace pagora::files {

std::optional<std::filesystem::path> asset_in_scope(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path requested(path);
    if (path.empty() || !requested.is_absolute()) return std::nullopt;
    std::error_code error;
    // Resolving links and ".." before the comparison means a link is judged by its target; a
    // missing file sets the error.
    fs::path file = fs::canonical(requested, error);
    if (error || !fs::is_regular_file(file, error)) return std::nullopt;
    fs::path root;
    try {
        // The root is resolved like the file, or a data folder reached through a link would never
        // match.
        root = fs::weakly_canonical(app_data_dir(), error);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (error) return std::nullopt;
    // Compares whole path components, so /d/Pagora2/a.png is not below /d/Pagora. Passing both
    // ends keeps a file path shorter than the root in bounds.
    auto [root_end, file_at] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (root_end != root.end() || file_at == file.end()) return std::nullopt;
    // The key that seals the credentials in settings.json never reaches a page.
    if (file == fs::weakly_canonical(credential_key_path(), error)) return std::nullopt;
    return file;
}

std::optional<std::filesystem::path> project_asset_in_scope(const std::string& path) {
    namespace fs = std::filesystem;
    auto file = asset_in_scope(path);
    if (!file) return std::nullopt;
    std::error_code error;
    fs::path root;
    try {
        root = fs::weakly_canonical(projects_base_dir(), error);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (error) return std::nullopt;
    // projects/<project>/assets/<at least a name>; the unpacking area and folders kept aside begin with "_".
    auto [root_end, part] = std::mismatch(root.begin(), root.end(), file->begin(), file->end());
    if (root_end != root.end() || part == file->end()) return std::nullopt;
    std::string project = part->string();
    if (project.empty() || project.front() == '_' || project.front() == '.') return std::nullopt;
    // For projects/p1/assets/a.png, part steps from "p1" to "assets" to "a.png"; each step is
    // checked against the end before it is read.
    if (++part == file->end() || *part != "assets" || ++part == file->end()) return std::nullopt;
    return file;
}

const char* asset_mime_type(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> types[] = {
        {".png", "image/png"},   {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".webp", "image/webp"}, {".svg", "image/svg+xml"}, {".bmp", "image/bmp"},   {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},    {".otf", "font/otf"},       {".woff2", "font/woff2"}, {".pdf", "application/pdf"},
    };
    for (const auto& [known, type] : types) {
        if (extension == known) return type;
    }
    return "application/octet-stream";
}

}  // namespace pagora::files
