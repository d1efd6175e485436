/// The Git repository of manuscript snapshots that lives in every project working directory.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vcs/git_handles.h"

namespace pagora::vcs {

/// The exact content of a working directory's ".gitignore" (eleven lines, 134 bytes).
extern const std::string_view gitignore_text;
/// The answer of a commit operation when the new tree equals HEAD's tree.
inline constexpr const char* no_changes = "no-changes";
/// Inside ".git": present once a repository has been made (or reset) by this program.
inline constexpr const char* reset_marker_name = "pagora-v012-cleaned";

/// Rewrites ".gitignore" in the working directory. Fails with kind "io".
void write_gitignore(const std::filesystem::path& working_dir);

/// Makes the working directory a repository (creating the folder when missing) with the ignore file
/// and the first snapshot "Initial project" of the tracked paths, and marks it as reset. Project
/// creation calls it. Fails with "io" (ignore file), "Failed to init git repo: {error}" or
/// "Git error: {error}".
void init_repository(const std::filesystem::path& working_dir);

/// Opens the working directory's own repository (no search upwards); throws "Git error: {error}"
/// style AppErrors with `prefix` when it cannot.
Repository open_repository(const std::filesystem::path& working_dir,
                           std::string_view prefix = "Failed to open git repo: ");

/// Stages the tracked paths and commits them with `message`: the new commit's 40-digit id, or
/// "no-changes" when nothing differs from HEAD's tree.
std::string commit_all(const std::filesystem::path& working_dir, const std::string& message);

/// Stages one path (relative to the working directory) and commits the index with `message`: the new
/// commit's id or "no-changes".
std::string commit_file(const std::filesystem::path& working_dir, std::string_view relative_path,
                        const std::string& message);

/// The text of `relative_path` in the commit named by `commit_id`. A path missing from that commit
/// fails with kind "not_found" ("File '{path}' not found in commit {id}").
std::string read_file_at_commit(const std::filesystem::path& working_dir, std::string_view relative_path,
                                std::string_view commit_id);

/// Removes the four lock files Git leaves after a crash, only when no other process of ours holds the
/// project. Meant for opening a project; never fails. Answers whether it looked at them.
bool remove_stale_git_locks(const std::filesystem::path& working_dir);

/// Total size of the regular files below `folder`; links are not followed, unreadable parts count 0.
std::uint64_t dir_size_recursive(const std::filesystem::path& folder);

/// Run at every opening of a project: creates a missing repository, removes stale lock files,
/// moves an unopenable repository aside (".git-corrupt-{time stamp}") and makes a new one, rewrites
/// the ignore file, and once replaces the history of a repository without the reset marker.
/// Fails only when the new repository cannot be made or the ignore file cannot be written.
void purge_repository_v012(const std::filesystem::path& working_dir);

/// A blob's id: the SHA-1 of git's blob header and the bytes.
using BlobId = std::array<unsigned char, 20>;
/// The id `bytes` have as a blob.
BlobId blob_id(std::string_view bytes);
/// Whether a path relative to the working folder is one a snapshot stages.
bool is_tracked_path(std::string_view path);

/// For a working directory just unpacked from a project file, files and ".git/index" alike: renews the
/// stat data of each index entry whose file was written holding the entry's blob (`written`: path to the
/// id of the bytes written), so that the first snapshot reads only what changed since. Entries whose file
/// holds other bytes keep their stat data; a file written within the new index's own time stamp is hashed
/// by the snapshot, as git's rule for racy entries has it. Nothing happens without an index.
void renew_unpacked_index(const std::filesystem::path& working_dir, const std::unordered_map<std::string, BlobId>& written);

/// A relative path as libgit2 takes it: backslashes turned into slashes. Refuses, with
/// "Git error: {error}", an empty path, invalid UTF-8, and a first component that is the root, a
/// drive, "." or "..".
std::string repository_path(std::string_view relative_path);

}  // namespace pagora::vcs
