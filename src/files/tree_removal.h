/// Removal of a whole folder tree.
#pragma once

#include <filesystem>
#include <system_error>

namespace pagora::files {

/// Removes `root` and everything below it without following links, like std::filesystem::remove_all, but
/// unlinks the files from several threads: where the file system hands each freed block back to the
/// device at removal, one unlink after another waits on the device for each. A missing `root` is no error.
void remove_tree(const std::filesystem::path& root, std::error_code& error);

}  // namespace pagora::files
