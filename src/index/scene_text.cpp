/*
 * Reads a scene's file from the manuscripts folder and can reduce it to plain text.
 * `read_manuscript_file` resolves the path and refuses links before it opens anything, and reports
 * each failure as a state; `strip_scene_html` turns all of those states into the empty text.
 */
#include "index/scene_text.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "index/index_text.h"
#include "text/utf8_text.h"
#include "workspace/manuscript_paths.h"

using pagora::text::is_valid_utf8;

namespace pagora::index {

namespace fs = std::filesystem;

namespace {

// `symlink_status` describes the link itself, where `status` would follow it to its target. A path
// that cannot be examined counts as no link.
bool is_link(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

}  // namespace

ManuscriptFile read_manuscript_file(const fs::path& root, std::string_view manuscript_path) {
    using State = ManuscriptFile::State;
    auto full = workspace::resolve_manuscript_path(root, manuscript_path);
    if (!full || is_link(full->parent_path()) || is_link(*full)) return {State::outside, {}};
    std::error_code error;
    fs::file_status status = fs::symlink_status(*full, error);
    // Tested before `error`, which may be set as well when the file does not exist.
    if (status.type() == fs::file_type::not_found) return {State::missing, {}};
    if (error || !fs::is_regular_file(status)) return {State::unreadable, {}};
    std::ifstream file(*full, std::ios::binary);
    if (!file) return {State::unreadable, {}};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || !is_valid_utf8(text)) return {State::unreadable, {}};
    return {State::read, std::move(text)};
}

std::string strip_scene_html(const fs::path& root, std::string_view manuscript_path) {
    ManuscriptFile file = read_manuscript_file(root, manuscript_path);
    if (file.state != ManuscriptFile::State::read) return {};
    if (file.text.find("<p>") != std::string::npos || file.text.find("<h") != std::string::npos) {
        return html_to_index_text(file.text);
    }
    return std::move(file.text);
}

}  // namespace pagora::index
