/// The scene manuscript files: reading, writing (with the word count) and deleting them by their stored
/// path, and the lock test of the book that a file belongs to.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace pagora::ipc {
class Registry;
}

namespace pagora::workspace {

/// The file's text; "" for an empty path, a path outside "manuscripts/", or nothing (or no regular
/// file) there. Content that is not UTF-8 fails with "io". Opens no database.
std::string read_manuscript(const std::filesystem::path& root, const std::string& manuscript_path);

/// The refusal of a write whose base is not the file's text any more: another writer saved in between.
inline constexpr const char* stale_scene_message =
    "This scene was saved elsewhere (another window or tab) after this page read it, so it was not overwritten. "
    "Copy your latest text, then open the chapter again.";

/// The lock file in the working folder under which a scene's base is compared and its text written.
inline constexpr const char* scene_lock_name = ".pagora_scene_lock";

/// The stamp of a scene text (16 hexadecimal digits); a page sends the stamp of the text it last read
/// or wrote as the base of its next write.
std::string scene_text_stamp(std::string_view text);

/// Replaces the file whole (temporary file, then rename), then stores its word count in every scene row
/// naming the path. An empty path does nothing; a path outside "manuscripts/" and a locked book are
/// refused with the file left as it was. The lock test and the count are skipped when the database
/// does not open. With `base_stamp`, the write is refused unless the file's text (nothing when there is
/// no file) still has that stamp.
void write_manuscript(const std::string& project_id, const std::string& manuscript_path, const std::string& content,
                      const std::optional<std::string>& base_stamp = std::nullopt);

/// write_manuscript for a caller that holds the project's connection (inside its transaction, too):
/// the same refusals, the atomic replacement and the stored word count, the look-ups and the count on
/// `conn`. An empty path is refused like a path outside "manuscripts/".
void write_manuscript_file(SQLite::Database& conn, const std::filesystem::path& root,
                           const std::string& manuscript_path, const std::string& content);

/// The scene files of a plan whose rows are applied in one transaction. While one lives on a thread,
/// write_manuscript_file there writes each file to a temporary file beside it (the word count still
/// goes into the transaction) and read_manuscript reads the plan's latest text. `publish` moves the
/// files into place once the rows are prepared, before the commit; a plan that ends without `keep`
/// removes its temporary files and puts back what the published files replaced.
class SceneFileBatch {
public:
    SceneFileBatch();
    SceneFileBatch(const SceneFileBatch&) = delete;
    SceneFileBatch& operator=(const SceneFileBatch&) = delete;
    ~SceneFileBatch();

    /// The batch of this thread, or nothing.
    static SceneFileBatch* active();

    /// How many files are staged; `discard_from` drops those staged since.
    std::size_t mark() const { return staged_.size(); }
    void discard_from(std::size_t mark);

    /// Renames the staged files into place under the project's write lock; failures are "io".
    void publish();
    /// After the commit: the published files stay.
    void keep();

    void stage(const std::filesystem::path& root, const std::filesystem::path& full, const std::string& content);
    const std::string* staged_text(const std::filesystem::path& full) const;

private:
    struct Staged {
        std::filesystem::path root;
        std::filesystem::path full;
        std::filesystem::path temporary;
        std::string content;
    };
    struct Published {
        std::filesystem::path full;
        std::optional<std::string> before;  ///< nothing when the file was new
    };
    std::vector<Staged> staged_;
    std::vector<Published> published_;
    SceneFileBatch* outer_ = nullptr;
    bool kept_ = false;
};

/// Removes the file when it is a regular file; same refusals as write_manuscript. Changes no row.
void delete_manuscript(const std::string& project_id, const std::string& manuscript_path);

/// The lock test of the book whose scene (live or soft-deleted) names the path; a path that no scene
/// names, or a failing look-up, is never locked.
void ensure_manuscript_book_editable(SQLite::Database& conn, const std::string& manuscript_path);

/// The refusal of a non-empty stored path that does not resolve inside "manuscripts/".
std::string outside_manuscripts_message(const std::string& manuscript_path);

/// read_manuscript, write_manuscript and delete_manuscript.
void register_scene_file_commands(ipc::Registry& registry);

}  // namespace pagora::workspace
