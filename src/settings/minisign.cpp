/*
 * Checks a minisign signature and returns the reason for the first failure. The key and signature
 * files are unwrapped from base64, split into lines, and their payload lines decoded once more.
 * Two checks must then succeed with the same public key: one over the data, or its digest, and one
 * over the signature plus its trusted comment. Sizes are tested before the fixed offsets are used,
 * so those tests must stay ahead of the pointer arithmetic.
 */
#include "settings/minisign.h"

#include <cstring>
#include <vector>

#include <sodium.h>

namespace pagora::settings {

namespace {

// Line breaks inside the text are skipped; other characters outside the alphabet make it fail.
std::optional<std::string> from_base64(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          "\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// Blank lines inside the text are kept, so line positions hold, but a final line feed adds no
// extra line: "a\nb\n" gives two.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

constexpr std::size_t key_id_size = 8;
constexpr std::string_view trusted_prefix = "trusted comment: ";

}  // namespace

std::optional<std::string> minisign_failure(std::string_view data, std::string_view signature_base64,
                                            std::string_view public_key_base64) {
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) return "the signature library could not be initialised";

    auto key_file = from_base64(public_key_base64);
    if (!key_file) return "the public key is not base64";
    auto key_lines = lines_of(*key_file);
    if (key_lines.size() < 2) return "the public key is malformed";
    auto key = from_base64(key_lines[1]);
    // The decoded key is 2 bytes of algorithm, 8 of key id and 32 of Ed25519 key, 42 in all; a
    // signature has 64 in the last place, 74 in all.
    if (!key || key->size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES || key->compare(0, 2, "Ed") != 0) {
        return "the public key is malformed";
    }

    if (signature_base64.empty()) return "the release has no signature";
    auto signature_file = from_base64(signature_base64);
    if (!signature_file) return "the signature is not base64";
    auto lines = lines_of(*signature_file);
    if (lines.size() < 4 || !lines[2].starts_with(trusted_prefix)) return "the signature is malformed";
    auto signature = from_base64(lines[1]);
    auto global_signature = from_base64(lines[3]);
    if (!signature || signature->size() != 2 + key_id_size + crypto_sign_BYTES || !global_signature ||
        global_signature->size() != crypto_sign_BYTES) {
        return "the signature is malformed";
    }
    std::string algorithm = signature->substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") return "the signature uses an unknown algorithm";
    // Comparing ids first gives a clearer reason than a failed check would; the id itself proves
    // nothing.
    if (signature->compare(2, key_id_size, *key, 2, key_id_size) != 0) {
        return "the signature was made with another key";
    }
    const auto* public_key = reinterpret_cast<const unsigned char*>(key->data() + 2 + key_id_size);
    const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature->data() + 2 + key_id_size);

    std::string signed_bytes(data);
    // "ED" signs the 64-byte BLAKE2b digest of the data, "Ed" the data itself.
    if (algorithm == "ED") {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           nullptr, 0);
        signed_bytes.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    if (crypto_sign_verify_detached(signature_bytes, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                    signed_bytes.size(), public_key) != 0) {
        return "the signature does not match the file";
    }
    // The global signature covers the 64 raw signature bytes followed by the comment without its
    // prefix, which ties the comment to this signature.
    std::string global_data(signature->data() + 2 + key_id_size, crypto_sign_BYTES);
    global_data += lines[2].substr(trusted_prefix.size());
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global_signature->data()),
                                    reinterpret_cast<const unsigned char*>(global_data.data()), global_data.size(),
                                    public_key) != 0) {
        return "the signature's trusted comment does not match";
    }
    return std::nullopt;
}

}  // namespace pagora::settings
