/// Whole-file replacement that a crash cannot tear: a temporary file in the same folder, flushed,
/// then renamed over the old one.
#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace pagora::files {

/// Writes `bytes` as the new content of `path`, creating the file with `mode` when it is new and
/// keeping the old file's mode otherwise. The folder must exist. Throws AppError (kind "io") with
/// the system's text; on failure the old file is unchanged.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

/// Makes `path` whole with `bytes` and `mode` only when no file of that name exists: a temporary file
/// is linked into place, so a file that another process made meanwhile is never replaced. Answers
/// whether this call made the file; other failures throw as above.
bool create_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

/// Whether a file name has the form of our temporary files (".{name}.tmp-{suffix}"): such files are
/// never part of a project and a leftover one is the trace of an interrupted write.
bool is_temporary_file_name(std::string_view name);

}  // namespace pagora::files
