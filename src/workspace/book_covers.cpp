/*
 * Keeps the cover image of a book as a file in the covers folder and as a relative value in the
 * book's row. Uploading checks the source image, copies it under the book's id, points the row at
 * it and then drops covers with other extensions. Reading goes the other way: the stored value
 * passes through resolve_cover_path and is answered only if something exists at that path. File
 * names are built from the id read back from the database, and the order of file and row changes
 * decides what is left after an error.
 */
#include "workspace/book_covers.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/app_error.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "files/file_ops.h"
#include "files/image_signature.h"
#include "ipc/command.h"
#include "text/utf8_text.h"
#include "workspace/manuscript_search.h"
#include "workspace/structure_queries.h"

using pagora::db::open_existing_project_database;
using pagora::db::project_dir;
using pagora::files::copy_file_atomically;
using pagora::files::has_image_signature;
using pagora::files::image_signature_refusal;
using pagora::files::io_error;
using pagora::files::path_text;
using pagora::text::is_valid_utf8;

namespace pagora::workspace {

namespace fs = std::filesystem;

namespace {

/// In the order in which old cover files are looked for.
constexpr std::array<std::string_view, 5> cover_extensions{"jpg", "jpeg", "png", "gif", "webp"};

fs::path covers_folder(const fs::path& root) { return root / "assets" / "covers"; }

// A name that passes is a single path component, so joining it to the covers folder stays directly
// in that folder. A NUL is refused because system calls would end the name there.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

/// The book's id as its row holds it; the cover's file name is made from this, never from the caller.
std::string stored_book_id(SQLite::Database& conn, const std::string& book_id) {
    std::string id = db::query_one(conn, "SELECT id FROM books WHERE id = ?1",
                                   [](const db::Row& row) { return row.text(0); }, book_id);
    if (!is_plain_name(id)) throw AppError::invalid("Book id cannot name a cover file: " + id);
    return id;
}

/// The extension after the file name's last dot, lower-cased; "" for none or one that is not text.
std::string lower_extension(const fs::path& source) {
    // "Cover.JPG" gives ".JPG", then "JPG", then "jpg"; "photo." gives just the dot and ends up
    // empty.
    std::string extension = source.filename().extension().native();
    if (extension.empty()) return "";
    extension.erase(0, 1);
    // The extension is quoted in the refusal message, so bytes that are not UTF-8 are dropped
    // here.
    if (!is_valid_utf8(extension)) return "";
    return lower_case(extension);
}

// Tries the five known extensions by name instead of listing the folder, so files of other books
// are untouched. An empty `keep` equals no candidate and removes all five.
void remove_covers_except(const fs::path& folder, const std::string& book_id, const fs::path& keep) {
    for (std::string_view extension : cover_extensions) {
        fs::path candidate = folder / (book_id + "." + std::string(extension));
        if (candidate == keep) continue;
        // A missing file or a failed removal is not reported; removal is best effort.
        std::error_code ignored;
        fs::remove(candidate, ignored);
    }
}

}  // namespace

std::optional<fs::path> resolve_cover_path(const fs::path& root, std::string_view stored) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final part is pushed too.
    // "assets\covers\b1.png" gives three parts, while a doubled or trailing separator adds an
    // empty part and is refused below.
    for (std::size_t index = 0; index <= stored.size(); ++index) {
        if (index == stored.size() || stored[index] == '/' || stored[index] == '\\') {
            parts.push_back(stored.substr(start, index - start));
            start = index + 1;
        }
    }
    if (parts.size() != 3 || parts[0] != "assets" || parts[1] != "covers" || !is_plain_name(parts[2])) {
        return std::nullopt;
    }
    return covers_folder(root) / std::string(parts[2]);
}

void set_book_cover_image(SQLite::Database& conn, const std::string& book_id, const std::string& value) {
    db::execute(conn,
                "UPDATE books SET cover_image = ?2, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                book_id, value);
}

std::string upload_book_cover(const std::string& project_id, const std::string& book_id,
                              const std::string& source_path) {
    const fs::path source(source_path);
    std::error_code error;
    // A path whose status cannot be read counts as not found too; a link is followed to its
    // target.
    if (!fs::exists(fs::status(source, error))) throw AppError::not_found(source_path);
    std::string extension = lower_extension(source);
    if (std::find(cover_extensions.begin(), cover_extensions.end(), extension) == cover_extensions.end()) {
        throw AppError::invalid(fmt::format("Unsupported image format '.{}'. Use jpg, png, gif, or webp.", extension));
    }
    std::uintmax_t size = fs::file_size(source, error);
    if (error) throw io_error(error);
    // Exactly 5,242,880 bytes still passes. The message divides by 1,048,576, so 7,864,320 bytes
    // read as 7.5 MB.
    if (size > max_cover_bytes) {
        throw AppError::invalid(fmt::format("Image is too large ({:.1f} MB). Maximum size is 5 MB.",
                                            static_cast<double>(size) / 1048576.0));
    }
    if (!has_image_signature(source, extension)) throw AppError::invalid(image_signature_refusal(extension));
    fs::path root = project_dir(project_id);
    SQLite::Database conn = open_existing_project_database(project_id);
    std::string id = stored_book_id(conn, book_id);
    fs::path folder = covers_folder(root);
    fs::create_directories(folder, error);
    if (error) throw io_error(error);
    std::string name = id + "." + extension;
    fs::path target = folder / name;
    // Remembered before the copy, because afterwards the target exists in either case.
    // symlink_status sees a link itself, even one whose target is gone.
    const bool existed = fs::exists(fs::symlink_status(target, error));
    // Copy first, so that re-uploading the current cover file cannot remove its own source; the old
    // covers go only once the row names the new one.
    copy_file_atomically(source, target);
    std::string value = "assets/covers/" + name;
    try {
        set_book_cover_image(conn, id, value);
    } catch (const AppError&) {
        // Only a file this call created is taken back; one that was there before may be the cover
        // the row still names.
        if (!existed) fs::remove(target, error);
        throw;
    }
    remove_covers_except(folder, id, target);
    return value;
}

void delete_book_cover(const std::string& project_id, const std::string& book_id) {
    fs::path root = project_dir(project_id);
    SQLite::Database conn = open_existing_project_database(project_id);
    std::string id = stored_book_id(conn, book_id);
    remove_covers_except(covers_folder(root), id, fs::path());
    set_book_cover_image(conn, id, "");
}

std::string get_book_cover_path(const std::string& project_id, const std::string& book_id) {
    fs::path root = project_dir(project_id);
    SQLite::Database conn = open_existing_project_database(project_id);
    // An id no book has falls through to the empty answer instead of throwing, unlike upload and
    // delete, which go through stored_book_id.
    for (const Book& book : list_books(conn)) {
        if (book.id != book_id) continue;
        auto full = resolve_cover_path(root, book.cover_image);
        std::error_code error;
        if (full && fs::exists(fs::symlink_status(*full, error))) return path_text(*full);
        return "";
    }
    return "";
}

void register_cover_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("upload_book_cover", RunMode::within_call, {"projectId", "bookId", "sourcePath"},
                              [](const std::string& project, const std::string& book, const std::string& source) {
                                  return upload_book_cover(project, book, source);
                              }));
    registry.add(ipc::command("delete_book_cover", RunMode::within_call, {"projectId", "bookId"},
                              [](const std::string& project, const std::string& book) {
                                  delete_book_cover(project, book);
                              }));
    registry.add(ipc::command("get_book_cover_path", RunMode::within_call, {"projectId", "bookId"},
                              [](const std::string& project, const std::string& book) {
                                  return get_book_cover_path(project, book);
                              }));
}

}  // namespace pagora::workspace
