/*
 * Builds the texts of the application's errors from a kind, a detail and two numbers. The
 * constructor composes the message once, and to_json sends it with a stable tag. debug_form writes
 * a second, structured text from the same stored parts. Names, tags and most prefixes come from
 * one table indexed by the kind.
 */
#include "base/app_error.h"
#include "json/record_fwd.h"

#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace pagora {

namespace {

struct KindText {
    const char* tag;
    const char* name;
    const char* prefix;
};

// The rows must stand in the order of AppError::Kind, since the kind's value is the index; a new
// kind needs its row at the same place.
constexpr KindText kind_texts[] = {
    {"io", "Io", "IO error: "},
    {"json", "Json", "JSON error: "},
    {"zip", "Zip", "Zip error: "},
    {"not_found", "NotFound", "Project not found at path: "},
    {"working_dir_exists", "WorkingDirExists", "Working directory already exists for project: "},
    {"invalid", "Invalid", "Invalid project: "},
    {"newer_schema", "NewerSchema", ""},
    {"migration_failed", "MigrationFailed", ""},
    {"database_corrupt", "DatabaseCorrupt", "Database corrupt: "},
};

const KindText& text_of(AppError::Kind kind) { return kind_texts[static_cast<std::size_t>(kind)]; }

}  // namespace

AppError::AppError(Kind kind, std::string detail, std::uint32_t first, std::uint32_t second)
    : kind_(kind), detail_(std::move(detail)), first_(first), second_(second) {
    // The two kinds that carry version numbers have a sentence of their own, which is why their
    // prefixes in the table are empty.
    switch (kind_) {
    case Kind::newer_schema:
        // With 5 and 3 this reads "Schema version 5 is newer than app version 3".
        message_ = fmt::format("Schema version {} is newer than app version {}", first_, second_);
        break;
    case Kind::migration_failed:
        message_ = fmt::format("Migration failed from v{} to v{}: {}", first_, second_, detail_);
        break;
    default:
        // Reads the members, not the parameters: detail has been moved into detail_ by now.
        message_ = text_of(kind_).prefix + detail_;
    }
}

AppError AppError::newer_schema(std::uint32_t file_version, std::uint32_t app_version) {
    return AppError(Kind::newer_schema, {}, file_version, app_version);
}

AppError AppError::migration_failed(std::uint32_t from, std::uint32_t to, std::string reason) {
    return AppError(Kind::migration_failed, std::move(reason), from, to);
}

AppError AppError::from_errno(int error_number) {
    // Error 2 on Linux gives "No such file or directory (os error 2)" as the detail.
    return io(fmt::format("{} (os error {})", std::strerror(error_number), error_number));
}

const char* AppError::type_tag() const { return text_of(kind_).tag; }

json::Json AppError::to_json() const {
    json::Json out = json::Json::object();
    out["type"] = type_tag();
    out["message"] = message_;
    return out;
}

std::string AppError::debug_form() const {
    const char* name = text_of(kind_).name;
    switch (kind_) {
    case Kind::newer_schema:
        return fmt::format("{} {{ file_version: {}, app_version: {} }}", name, first_, second_);
    case Kind::migration_failed:
        // Doubled braces print as single ones, and {:?} puts the reason in quotes with special
        // characters escaped.
        return fmt::format("{} {{ from: {}, to: {}, reason: {:?} }}", name, first_, second_, detail_);
    case Kind::database_corrupt:
        return fmt::format("{} {{ detail: {:?} }}", name, detail_);
    default:
        // An invalid project with the detail abc becomes Invalid("abc"), without the prefix that
        // the message carries.
        return fmt::format("{}({:?})", name, detail_);
    }
}

}  // namespace pagora
