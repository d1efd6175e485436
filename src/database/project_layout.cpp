/*
 * Turns project ids into folder paths and makes new ids. An id must pass the shape test and is
 * then lowered before it is joined to the projects base, so two spellings of one id lead to one
 * folder. existing_project_dir adds a look at the disk, while project_layout only joins names.
 */
#include "database/project_layout.h"

#include <sodium.h>

#include "base/app_error.h"
#include "files/app_paths.h"

using pagora::files::projects_base_dir;

namespace pagora::db {

// Slashes and dots fail, so an accepted id is a single path component. The version and variant
// digits are not checked.
bool is_canonical_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (index == 8 || index == 13 || index == 18 || index == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string canonical_project_id(std::string_view project_id) {
    std::string out(project_id);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Lowering keeps the length, so unequal sizes settle the answer without copies.
bool same_project_id(std::string_view a, std::string_view b) {
    return a.size() == b.size() && canonical_project_id(a) == canonical_project_id(b);
}

std::string new_uuid() {
    unsigned char bytes[16];
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) throw AppError::io("random source unavailable");
    randombytes_buf(bytes, sizeof bytes);
    // The top bits carry version and variant: 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int index = 0; index < 16; ++index) {
        // Counted in bytes: these hyphens land at characters 8, 13, 18 and 23.
        if (index == 4 || index == 6 || index == 8 || index == 10) out += '-';
        out += digits[bytes[index] >> 4];
        out += digits[bytes[index] & 0x0F];
    }
    return out;
}

std::filesystem::path project_dir(std::string_view project_id) {
    if (!is_canonical_uuid(project_id)) {
        throw AppError::invalid("Invalid project id: " + std::string(project_id));
    }
    return projects_base_dir() / canonical_project_id(project_id);
}

std::filesystem::path existing_project_dir(std::string_view project_id) {
    std::filesystem::path root = project_dir(project_id);
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) throw AppError::not_found(std::string(project_id));
    return root;
}

ProjectLayout project_layout(const std::filesystem::path& root) {
    return ProjectLayout{root,
                         root / "workspace.json",
                         root / "database.sqlite",
                         root / "manuscripts",
                         root / "vectors",
                         root / "backups",
                         root / "assets",
                         root / ".git"};
}

}  // namespace pagora::db
