/// Verification of minisign signatures (Ed25519, plain or BLAKE2b-prehashed) with libsodium.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagora::settings {

/// Checks `data` against a signature file and a public-key file, each given as the base64 text of
/// the whole file, as release manifests and the build carry them. Answers nothing when the
/// signature holds (its trusted comment included), else why not.
std::optional<std::string> minisign_failure(std::string_view data, std::string_view signature_base64,
                                            std::string_view public_key_base64);

}  // namespace pagora::settings
