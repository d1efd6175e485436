/*
 * Keeps an entity's image as a file named after its id, and the relative path of that file in the
 * entity's row. An upload goes through its checks first, then copies the file, stores the path and
 * removes the entity's files with other extensions. A deletion clears the path before it removes
 * files. In both cases the row changes before old files go, so a failed database write does not
 * leave the row naming a file that was just removed.
 */
#include "bible/entity_images.h"

#include <array>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "base/app_error.h"
#include "bible/bible_commands.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "database/story_rows.h"
#include "files/file_ops.h"
#include "files/image_signature.h"
#include "ipc/command.h"
#include "text/utf8_text.h"

using pagora::db::open_existing_project_database;
using pagora::db::project_dir;
using pagora::files::copy_file_atomically;
using pagora::files::has_image_signature;
using pagora::files::image_signature_refusal;
using pagora::files::io_error;
using pagora::text::to_lower_unicode;

namespace pagora::bible {
namespace {

namespace fs = std::filesystem;

// Lower case without the dot, the form to which an upload's extension is brought before it is
// compared. The removal of old files walks the same list, so an extension dropped from here would
// leave its existing files behind.
constexpr std::array<const char*, 5> accepted_extensions = {"jpg", "jpeg", "png", "gif", "webp"};
// 2 x 1024 x 1024 bytes. The test is "greater than", so a file of exactly this size is accepted.
constexpr std::uintmax_t max_image_bytes = 2'097'152;

/// The image-path update of each entity type's table (?1 the id, ?2 the path), or null for any other type.
const char* image_update_of(std::string_view entity_type) {
    // Static because the function returns pointers into these strings, which must outlive the
    // call. All four are built on the first call, whichever type is asked for.
    static const std::string character = db::character_columns().update("characters", {"featured_image"}).sql;
    static const std::string location = db::location_columns().update("locations", {"featured_image"}).sql;
    static const std::string item = db::item_columns().update("items", {"featured_image"}).sql;
    static const std::string world_entry = db::world_entry_columns().update("world_entries", {"featured_image"}).sql;
    if (entity_type == "character") return character.c_str();
    if (entity_type == "location") return location.c_str();
    if (entity_type == "item") return item.c_str();
    if (entity_type == "world_entry") return world_entry.c_str();
    return nullptr;
}

void check_entity_type(const std::string& entity_type) {
    // Uses the statement table itself as the list of known types, so a type added there is
    // accepted here as well.
    if (!image_update_of(entity_type)) throw AppError::invalid("Unknown entity type: " + entity_type);
}

/// One name directly inside the image folder: no separator, drive colon or NUL, not "." or "..".
bool is_plain_name(std::string_view name) {
    // The explicit length 4 keeps the NUL in the search set; without it the view would end before
    // that character. "c1.png" passes, "a/b" and ".." do not.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

/// Entity ids become file names inside the image folder, so they must be plain names.
void check_entity_id(const std::string& entity_id) {
    if (!is_plain_name(entity_id)) throw AppError::invalid("Invalid entity id: " + entity_id);
}

/// Removes the entity's image files of every accepted extension but `keep`; failures are ignored.
void remove_image_files(const fs::path& folder, const std::string& entity_id, std::string_view keep = {}) {
    for (const char* extension : accepted_extensions) {
        // The default empty `keep` equals no extension, so all five files are candidates. With
        // "png" the jpg, jpeg, gif and webp files go and the png stays.
        if (extension == keep) continue;
        std::error_code ignored;
        // The overload with an error code does not throw for a file-system failure, and a file
        // that does not exist is no error, so the loop reaches the remaining extensions.
        fs::remove(folder / (entity_id + "." + extension), ignored);
    }
}

}  // namespace

bool is_entity_image_path(std::string_view path) {
    // An empty path means that the entity has no image.
    if (path.empty()) return true;
    constexpr std::string_view prefix = "assets/entities/";
    // substr stops at the end of a shorter path, so no length check is needed first.
    // "assets/entities/c1.png" is accepted, "assets/entities/x/c1.png" fails on the separator, and
    // the bare prefix fails because the name is empty.
    if (path.substr(0, prefix.size()) != prefix) return false;
    return is_plain_name(path.substr(prefix.size()));
}

void set_featured_image(SQLite::Database& db, const std::string& entity_type, const std::string& entity_id,
                        const std::string& path) {
    // Must come first: for an unknown type image_update_of returns null, which would otherwise be
    // passed on as the statement.
    check_entity_type(entity_type);
    db::execute(db, image_update_of(entity_type), entity_id, path);
}

std::string get_project_base_dir(const std::string& project_id) {
    return project_dir(project_id).string();
}

std::string upload_entity_image(const std::string& project_id, const std::string& entity_type,
                                const std::string& entity_id, const std::string& source_path) {
    fs::path source(source_path);
    std::error_code error;
    fs::file_status status = fs::status(source, error);
    // A path whose status cannot be read is reported as not found too, not as an I/O error.
    if (error || !fs::exists(status)) throw AppError::not_found(source_path);

    std::string extension = source.extension().string();
    // extension() includes the dot, so "Photo.JPG" goes from ".JPG" to "JPG" and then to "jpg". A
    // name without an extension stays empty and is refused below.
    if (!extension.empty()) extension.erase(0, 1);
    extension = to_lower_unicode(extension);
    bool accepted = false;
    for (const char* candidate : accepted_extensions) accepted = accepted || extension == candidate;
    if (!accepted) {
        throw AppError::invalid(fmt::format("Unsupported image format '.{}'. Use jpg, png, gif, or webp.", extension));
    }

    std::uintmax_t size = fs::file_size(source, error);
    if (error) throw io_error(error);
    if (size > max_image_bytes) {
        // Dividing by 1024 x 1024 matches the unit of the limit: 2,621,440 bytes are shown as 2.5
        // MB.
        throw AppError::invalid(fmt::format("Image is too large ({:.1f} MB). Maximum size is 2 MB.",
                                            static_cast<double>(size) / 1'048'576.0));
    }
    // The extension is only part of the name, so the file's content is tested against it as well.
    if (!has_image_signature(source, extension)) throw AppError::invalid(image_signature_refusal(extension));
    // Both checks stand before the first write, and the id check before the id becomes part of a
    // file name.
    check_entity_type(entity_type);
    check_entity_id(entity_id);

    fs::path folder = project_dir(project_id) / entity_image_folder;
    // Opened before the folder is created, so an exception from opening leaves no new folder
    // behind.
    SQLite::Database db = open_existing_project_database(project_id);
    fs::create_directories(folder, error);
    if (error) throw io_error(error);

    std::string file_name = entity_id + "." + extension;
    fs::path target = folder / file_name;
    // Has to be asked before the copy, after which the target exists in either case.
    bool existed = fs::exists(target, error);
    copy_file_atomically(source, target);

    // Joined with "/" on every platform, giving the form that is_entity_image_path accepts, such
    // as "assets/entities/c1.png".
    std::string stored = fmt::format("{}/{}", entity_image_folder, file_name);
    try {
        set_featured_image(db, entity_type, entity_id, stored);
    } catch (...) {
        // Undoes the copy only when it made a new file. A file that replaced one of the same name
        // stays, because the row may still hold that path. The error code keeps a failed removal
        // from hiding the exception that is rethrown next.
        if (!existed) fs::remove(target, error);
        throw;
    }
    // Runs last, so until the new path is stored an earlier image with another extension is still
    // there for the row to name.
    remove_image_files(folder, entity_id, extension);
    return stored;
}

void delete_entity_image(const std::string& project_id, const std::string& entity_type,
                         const std::string& entity_id) {
    check_entity_type(entity_type);
    check_entity_id(entity_id);
    fs::path folder = project_dir(project_id) / entity_image_folder;
    SQLite::Database db = open_existing_project_database(project_id);
    // The path is cleared first: if this throws, the files are still in place and the row still
    // names its image.
    set_featured_image(db, entity_type, entity_id, "");
    remove_image_files(folder, entity_id);
}

void register_entity_image_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("get_project_base_dir", RunMode::within_call, {"projectId"},
                              [](Text project_id) { return get_project_base_dir(project_id); }));
    registry.add(ipc::command("upload_entity_image", RunMode::within_call,
                              {"projectId", "entityType", "entityId", "sourcePath"},
                              [](Text project_id, Text entity_type, Text entity_id, Text source_path) {
                                  return upload_entity_image(project_id, entity_type, entity_id, source_path);
                              }));
    registry.add(ipc::command("delete_entity_image", RunMode::within_call, {"projectId", "entityType", "entityId"},
                              [](Text project_id, Text entity_type, Text entity_id) {
                                  delete_entity_image(project_id, entity_type, entity_id);
                              }));
}

}  // namespace pagora::bible
