/// The .pagora project file (a zip archive of the working directory) and the sync marker beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pagora::project {

/// Packs the working directory into `archive` (deflate level 6, one UTC time for every entry), leaving
/// out backups, canon, plugins, debug and the sync marker, and adding the newest backup as
/// "backups/latest.sqlite". The database goes in as a consistent copy; the file is replaced atomically.
/// Files whose bytes equal an entry of the archive being replaced keep that entry's compressed data.
void pack_project_archive(const std::filesystem::path& working_directory, const std::filesystem::path& archive);

/// What unpacking accepts: bigger entries, totals or compression ratios are refused with "invalid"
/// before anything is written (and held to while the data streams).
namespace archive_limits {
inline constexpr std::uint64_t entry_bytes = 4ull << 30;
inline constexpr std::uint64_t total_bytes = 4ull << 30;
/// The sum of the unpacked sizes may reach this multiple of the file's own size, or `expansion_floor`
/// for a small file, never more than `total_bytes`.
inline constexpr std::uint64_t expansion_ratio = 100;
inline constexpr std::uint64_t expansion_floor = 64ull << 20;
inline constexpr std::uint64_t entries = 1'000'000;
/// Entries up to this size may be compressed any amount (a small, mostly empty database page file).
inline constexpr std::uint64_t ratio_exempt_bytes = 8ull << 20;
inline constexpr std::uint64_t compression_ratio = 200;
/// The bound on the sum of the unpacked sizes of a project file of `file_bytes`.
std::uint64_t total_bound(std::uint64_t file_bytes);
}  // namespace archive_limits

/// Told of files as unpacking writes them: `wants` picks them by their name relative to the target,
/// `written` then gets the bytes written.
struct UnpackedFiles {
    std::function<bool(const std::string& name)> wants;
    std::function<void(const std::string& name, std::string_view bytes)> written;
};

/// Unpacks every entry into `target`, skipping ".git_marker" and names that would leave the folder.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                     const UnpackedFiles* told = nullptr);

/// Copies the project file to "{archive}.backup-v{version}" beside it.
void backup_archive_before_migration(const std::filesystem::path& archive, std::uint32_t version);

/// Writes ".pagora_sync_ts" with the project file's modification time in whole milliseconds, and
/// returns once any later file write is stamped strictly after the marker file.
void write_sync_marker(const std::filesystem::path& working_directory, const std::filesystem::path& archive);
/// The same for the callers that go on without a marker (a later check then counts the copy as changed).
void write_sync_marker_quietly(const std::filesystem::path& working_directory, const std::filesystem::path& archive);

/// Whether the project file is more than 2000 ms newer than the marker (false without a marker).
bool is_archive_newer(const std::filesystem::path& working_directory, const std::filesystem::path& archive);

/// The marker's file name.
inline constexpr const char* sync_marker_name = ".pagora_sync_ts";

}  // namespace pagora::project
