/// Reading a scene's manuscript file, only inside the working directory's "manuscripts" folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pagora::index {

struct ManuscriptFile {
    enum class State { read, missing, outside, unreadable };
    State state = State::missing;
    /// The file's text when read: valid UTF-8, as stored.
    std::string text;
};

/// The file a stored `manuscript_path` names under `root`. A path that is not "manuscripts/" and one
/// plain file name, or whose folder or file is a symbolic link, is `outside`; a file that cannot be read
/// or is not UTF-8 is `unreadable`.
ManuscriptFile read_manuscript_file(const std::filesystem::path& root, std::string_view manuscript_path);

/// A scene's plain text: its HTML converted by html_to_index_text when it holds "<p>" or "<h", other
/// content unchanged; anything that cannot be read (missing, outside the manuscripts folder, not
/// UTF-8) gives the empty text. Never fails.
std::string strip_scene_html(const std::filesystem::path& root, std::string_view manuscript_path);

}  // namespace pagora::index
