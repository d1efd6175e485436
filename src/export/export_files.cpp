/*
 * Writes exported files to a chosen path and opens folders or exported files with the system's
 * default application. The two halves are joined by a process-wide set of paths:
 * write_export_bytes adds a path once its write has succeeded, and open_path_in_system looks a
 * file up there before launching. Both sides pass paths through the same resolving helper, so
 * different spellings of one place compare equal. The set lives in memory only, so a restart
 * empties it.
 */
#include "export/export_files.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>

#include "base/app_error.h"
#include "base/gio_library.h"
#include "base/logging.h"
#include "files/app_paths.h"
#include "files/atomic_file.h"
#include "files/file_ops.h"
#include "files/write_targets.h"

using pagora::base::GioLibrary;
using pagora::base::gio_library;
using pagora::files::app_data_dir;
using pagora::files::check_regular_file_target;
using pagora::files::is_application_file;
using pagora::files::remove_archive_leftovers;
using pagora::files::write_file_atomically;

namespace pagora::exporting {

namespace fs = std::filesystem;

namespace {

/// The files written by exports in this run, the only files open_path_in_system opens.
struct WrittenFiles {
    // Guards `paths` and must be held for the insertion as well as the lookup.
    std::mutex mutex;
    std::set<fs::path> paths;
};

// The function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
WrittenFiles& written_files() {
    static WrittenFiles files;
    return files;
}

/// The path with symbolic links of its existing part resolved, for comparing places.
fs::path resolved(const fs::path& path) {
    // weakly_canonical accepts a path whose last parts do not exist yet. If it fails, the path is
    // only tidied as text, with links left unresolved.
    std::error_code error;
    fs::path out = fs::weakly_canonical(path, error);
    if (error) out = path.lexically_normal();
    // Drops a trailing separator, so "/books/out/" and "/books/out" give the same key.
    if (!out.has_filename() && out.has_parent_path()) out = out.parent_path();
    return out;
}

// Runs before anything on disk is touched, so a refused path leaves no new folders behind. A path
// such as "/books/" has an empty file name and is refused like a relative one.
void check_export_target(const fs::path& path) {
    if (!path.is_absolute() || path.filename().empty()) {
        throw AppError::io("Export path must be an absolute file path: " + path.string());
    }
    if (is_application_file(path)) {
        throw AppError::io("Export path is one of the application's own files: " + path.string());
    }
    check_regular_file_target(path, "Export");
}

}  // namespace

void write_export_bytes(const fs::path& path, std::string_view bytes) {
    check_export_target(path);
    std::error_code error;
    // Folders that already exist are not an error. This comes before the write because the
    // temporary file is made in the same folder.
    fs::create_directories(path.parent_path(), error);
    if (error) throw AppError::io(error.message());
    remove_archive_leftovers(path);
    write_file_atomically(path, bytes);
    WrittenFiles& files = written_files();
    std::lock_guard lock(files.mutex);
    // Resolved after the write, when the file exists and links along its whole path can be
    // followed. Reached only if nothing above threw, so a failed export is never listed.
    files.paths.insert(resolved(path));
}

void open_path_in_system(const std::string& path) {
    fs::path target = resolved(fs::path(path));
    bool allowed = fs::is_directory(target);
    if (!allowed) {
        WrittenFiles& files = written_files();
        // The lock ends with this block and is not held while the application is being launched.
        std::lock_guard lock(files.mutex);
        allowed = files.paths.count(target) > 0;
    }
    if (!allowed) throw AppError::io("Not a folder or a file exported in this run: " + path);
    std::string unloaded;
    const GioLibrary* library = gio_library(&unloaded);
    if (!library) throw AppError::io("Failed to open " + path + ": " + unloaded);
    const GioLibrary& gio = *library;
    GFile* file = gio.file_new_for_path(target.c_str());
    // The file object and the URI text are both owned here and are released right after the launch
    // call, before its result is checked, so the throwing path leaks neither.
    gchar* uri = gio.file_get_uri(file);
    GError* failure = nullptr;
    bool launched = gio.app_info_launch_default_for_uri(uri, nullptr, &failure);
    gio.free(uri);
    gio.object_unref(file);
    if (!launched) {
        // The message belongs to the GError, so it is copied before the error is freed.
        std::string text = failure ? failure->message : "unknown error";
        if (failure) gio.error_free(failure);
        throw AppError::io("Failed to open " + path + ": " + text);
    }
}

std::string get_export_temp_dir() {
    fs::path folder = app_data_dir() / "export_temp";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw AppError::io(error.message());
    return folder.string();
}

void register_export_file_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("write_export_file", RunMode::within_call, {"path", "contents"},
                              [](const std::string& path, const std::vector<std::uint8_t>& contents) {
                                  // The view covers the vector's own bytes without a copy and is
                                  // used only during this call. The explicit size keeps zero bytes
                                  // inside the contents.
                                  write_export_bytes(path, std::string_view(reinterpret_cast<const char*>(contents.data()),
                                                                            contents.size()));
                                  logging::target("app_lib::commands_export")->info("Wrote export file to {}", path);
                              }));
    registry.add(ipc::command("write_export_text_file", RunMode::within_call, {"path", "contents"},
                              [](const std::string& path, const std::string& contents) {
                                  write_export_bytes(path, contents);
                                  logging::target("app_lib::commands_export")->info("Wrote export text file to {}", path);
                              }));
    registry.add(ipc::command("open_path_in_system", RunMode::within_call, {"path"}, &open_path_in_system));
    registry.add(ipc::command("get_export_temp_dir", RunMode::within_call, {}, &get_export_temp_dir));
}

}  // namespace pagora::exporting
