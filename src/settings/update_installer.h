/// The release installer: download, signature check and extraction of a release's installer program.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pagora::settings {

/// A failure of the installer, answered to the interface as plain text.
class UpdateFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The build's update signature key: the base64 text of a minisign public-key file.
const std::string& update_public_key();

/// Downloads the release archive at `url`, verifies it against `signature` with `public_key` before
/// anything is written, then writes the archive and its first ".exe" entry (base name only) into
/// `work_dir`, which must be a private folder. Answers the installer's path. Throws UpdateFailure.
std::filesystem::path fetch_verified_installer(const std::string& url, const std::string& signature,
                                               const std::string& public_key, const std::filesystem::path& work_dir);

/// The command: fetches and verifies the installer in a fresh private temporary folder (mode 0700),
/// which is removed again. Starting the installer is not possible on this platform, so after the
/// verification it always fails with "Self-install is not supported on this platform"; nothing is
/// run. `public_key` is the build's key but for tests. Throws UpdateFailure.
[[noreturn]] void install_windows_update(const std::string& url, const std::string& signature,
                                         const std::string& public_key = update_public_key());

}  // namespace pagora::settings
