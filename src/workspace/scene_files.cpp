#include "workspace/scene_files.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "database/project_write_lock.h"
#include "files/file_ops.h"
#include "ipc/command.h"
#include "text/utf8_text.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_paths.h"
#include "workspace/word_count.h"

using pagora::base::best_effort;
using pagora::db::ProjectWriteLock;
using pagora::db::existing_project_dir;
using pagora::db::open_existing_project_database;
using pagora::files::commit_temporary_file;
using pagora::files::io_error;
using pagora::files::read_file;
using pagora::files::temporary_path_beside;
using pagora::files::write_file_atomically;
using pagora::text::is_valid_utf8;
using pagora::text::utf8_error;

namespace pagora::workspace {

namespace fs = std::filesystem;

namespace {

/// The file of a non-empty path, or the refusal of a path outside "manuscripts/".
fs::path writable_file(const fs::path& root, const std::string& manuscript_path) {
    auto full = resolve_manuscript_path(root, manuscript_path);
    if (!full) throw AppError::invalid(outside_manuscripts_message(manuscript_path));
    return *full;
}

/// The project's connection, or nothing when it does not open.
std::optional<SQLite::Database> try_open_database(const std::string& project_id) {
    try {
        return std::optional<SQLite::Database>(open_existing_project_database(project_id));
    } catch (const AppError&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// "manuscripts/{name}": how scene rows name the file.
std::string stored_form(const fs::path& full) { return "manuscripts/" + full.filename().string(); }

/// Refuses a locked book. The path is looked up as given and, when it spells the file another way
/// ("manuscripts\\x.md"), in the form scenes store.
void check_lock(SQLite::Database& conn, const std::string& manuscript_path, const fs::path& full) {
    ensure_manuscript_book_editable(conn, manuscript_path);
    const std::string stored = stored_form(full);
    if (stored != manuscript_path) ensure_manuscript_book_editable(conn, stored);
}

/// Stores the count in every row naming the path, in either spelling; failures leave the old count.
void store_word_count(SQLite::Database& conn, const std::string& manuscript_path, const fs::path& full,
                      std::uint32_t count) {
    best_effort<AppError>("store the scene's word count", [&] {
        db::execute(conn, "UPDATE scenes SET word_count = ?2 WHERE manuscript_path = ?1 OR manuscript_path = ?3",
                    manuscript_path, count, stored_form(full));
    });
}

bool is_plain_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

/// Scene writes of this process, one at a time, so that a based write compares and replaces the file
/// without another writer of ours in between.
std::mutex scene_writes;

/// The text a based write is compared with: the file's, or nothing when there is no regular file.
std::string current_text(const fs::path& full) {
    if (!is_plain_file(full)) return "";
    try {
        return read_file(full);
    } catch (const std::exception&) {
        return "";
    }
}

/// The write itself, with the lock test and the count on `conn` when there is one.
void write_checked(SQLite::Database* conn, const fs::path& root, const std::string& manuscript_path,
                   const std::string& content, const std::optional<std::string>& base_stamp = std::nullopt) {
    fs::path full = writable_file(root, manuscript_path);
    // A scene that could not be read back is refused before anything is written.
    if (auto problem = utf8_error(content)) {
        throw AppError::invalid("Manuscript content is not valid UTF-8: " + *problem);
    }
    ProjectWriteLock writing(root, ProjectWriteLock::Mode::shared);
    if (conn) check_lock(*conn, manuscript_path, full);
    std::lock_guard one_at_a_time(scene_writes);
    // The comparison and the write hold against other processes of ours too.
    files::ExclusiveFileLock across_processes(root / scene_lock_name);
    if (base_stamp && *base_stamp != scene_text_stamp(current_text(full))) {
        throw AppError::invalid(stale_scene_message);
    }
    std::error_code error;
    fs::create_directories(full.parent_path(), error);
    if (error) throw io_error(error);
    if (SceneFileBatch* batch = SceneFileBatch::active()) {
        batch->stage(root, full, content);
    } else {
        write_file_atomically(full, content);
    }
    if (conn) store_word_count(*conn, manuscript_path, full, scene_word_count(content));
}

thread_local SceneFileBatch* active_batch = nullptr;

}  // namespace

std::string scene_text_stamp(std::string_view text) {
    // FNV-1a, 64 bits: the page computes the same over the UTF-8 bytes of the text it holds.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static const char digits[] = "0123456789abcdef";
    std::string stamp(16, '0');
    for (int index = 15; index >= 0; --index, hash >>= 4) stamp[static_cast<std::size_t>(index)] = digits[hash & 15];
    return stamp;
}

std::string outside_manuscripts_message(const std::string& manuscript_path) {
    return "Manuscript path is not a file of the manuscripts folder: " + manuscript_path;
}

SceneFileBatch::SceneFileBatch() : outer_(active_batch) { active_batch = this; }

SceneFileBatch::~SceneFileBatch() {
    active_batch = outer_;
    discard_from(0);
    if (kept_) return;
    // Put back, newest first, what the published files replaced.
    for (auto it = published_.rbegin(); it != published_.rend(); ++it) {
        best_effort("put back a replaced scene file", [&] {
            if (it->before) {
                write_file_atomically(it->full, *it->before);
            } else {
                std::error_code ignored;
                fs::remove(it->full, ignored);
            }
        });
    }
}

SceneFileBatch* SceneFileBatch::active() { return active_batch; }

void SceneFileBatch::discard_from(std::size_t mark) {
    while (staged_.size() > mark) {
        std::error_code ignored;
        fs::remove(staged_.back().temporary, ignored);
        staged_.pop_back();
    }
}

void SceneFileBatch::stage(const fs::path& root, const fs::path& full, const std::string& content) {
    fs::path temporary = temporary_path_beside(full.parent_path(), full.filename().native());
    write_file_atomically(temporary, content);
    staged_.push_back(Staged{root, full, temporary, content});
}

const std::string* SceneFileBatch::staged_text(const fs::path& full) const {
    for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
        if (it->full == full) return &it->content;
    }
    return nullptr;
}

void SceneFileBatch::publish() {
    std::vector<Staged> staged = std::move(staged_);
    staged_.clear();
    // The latest text of each file wins; earlier ones of the same file are only removed.
    for (std::size_t index = 0; index < staged.size(); ++index) {
        Staged& file = staged[index];
        bool superseded = false;
        for (std::size_t later = index + 1; later < staged.size(); ++later) superseded |= staged[later].full == file.full;
        if (superseded) {
            std::error_code ignored;
            fs::remove(file.temporary, ignored);
            continue;
        }
        staged_.push_back(std::move(file));
    }
    while (!staged_.empty()) {
        Staged& file = staged_.front();
        ProjectWriteLock writing(file.root, ProjectWriteLock::Mode::shared);
        std::optional<std::string> before;
        if (is_plain_file(file.full)) before = read_file(file.full);
        commit_temporary_file(file.temporary, file.full);
        published_.push_back(Published{file.full, std::move(before)});
        staged_.erase(staged_.begin());
    }
}

void SceneFileBatch::keep() { kept_ = true; }

std::string read_manuscript(const fs::path& root, const std::string& manuscript_path) {
    auto full = resolve_manuscript_path(root, manuscript_path);
    if (!full) return "";
    if (SceneFileBatch* batch = SceneFileBatch::active()) {
        if (const std::string* text = batch->staged_text(*full)) return *text;
    }
    if (!is_plain_file(*full)) return "";
    std::string text = read_file(*full);
    if (!is_valid_utf8(text)) throw AppError::io("stream did not contain valid UTF-8");
    return text;
}

void write_manuscript(const std::string& project_id, const std::string& manuscript_path, const std::string& content,
                      const std::optional<std::string>& base_stamp) {
    if (manuscript_path.empty()) return;
    fs::path root = existing_project_dir(project_id);
    // The lock test and the count are skipped when the database does not open.
    std::optional<SQLite::Database> conn = try_open_database(project_id);
    write_checked(conn ? &*conn : nullptr, root, manuscript_path, content, base_stamp);
}

void write_manuscript_file(SQLite::Database& conn, const fs::path& root, const std::string& manuscript_path,
                           const std::string& content) {
    write_checked(&conn, root, manuscript_path, content);
}

void delete_manuscript(const std::string& project_id, const std::string& manuscript_path) {
    if (manuscript_path.empty()) return;
    fs::path root = existing_project_dir(project_id);
    fs::path full = writable_file(root, manuscript_path);
    ProjectWriteLock writing(root, ProjectWriteLock::Mode::shared);
    if (std::optional<SQLite::Database> conn = try_open_database(project_id)) check_lock(*conn, manuscript_path, full);
    if (!is_plain_file(full)) return;
    std::error_code error;
    fs::remove(full, error);
    if (error) throw io_error(error);
}

void ensure_manuscript_book_editable(SQLite::Database& conn, const std::string& manuscript_path) {
    std::optional<std::string> book_id;
    try {
        book_id = db::query_optional(conn,
                                     "SELECT b.id FROM books b JOIN chapters c ON c.book_id = b.id "
                                     "JOIN scenes s ON s.chapter_id = c.id WHERE s.manuscript_path = ?1",
                                     [](const db::Row& row) { return row.text(0); }, manuscript_path);
    } catch (const AppError&) {
        return;
    }
    if (book_id) ensure_book_editable(conn, *book_id);
}

void register_scene_file_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("read_manuscript", RunMode::within_call, {"projectId", "manuscriptPath"},
                              [](const std::string& project, const std::string& path) {
                                  // Paths that name no manuscript file read as nothing, before any look-up.
                                  if (!resolve_manuscript_path({}, path)) return std::string();
                                  return read_manuscript(existing_project_dir(project), path);
                              }));
    registry.add(ipc::command("write_manuscript", RunMode::within_call,
                              {"projectId", "manuscriptPath", "content", "baseStamp"},
                              [](const std::string& project, const std::string& path, const std::string& content,
                                 const std::optional<std::string>& base_stamp) {
                                  write_manuscript(project, path, content, base_stamp);
                              }));
    registry.add(ipc::command("delete_manuscript", RunMode::within_call, {"projectId", "manuscriptPath"},
                              [](const std::string& project, const std::string& path) {
                                  delete_manuscript(project, path);
                              }));
}

}  // namespace pagora::workspace
