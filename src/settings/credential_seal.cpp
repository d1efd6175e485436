/*
 * Encrypts credentials into prefixed base64 text and opens them again. Both directions start from
 * the master key in the key file and derive subkeys from it; sealing also derives a nonce from the
 * name and the plain text, and stores it in front of the ciphertext, where opening finds it. The
 * name is authenticated but not stored, so the caller must give the same one to open a value. Key
 * buffers are wiped once they have been used.
 */
#include "settings/credential_seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "base/app_error.h"
#include "files/app_paths.h"
#include "files/atomic_file.h"

using pagora::files::create_file_atomically;
using pagora::files::credential_key_path;

namespace pagora::settings {

namespace {

using Key = std::array<unsigned char, crypto_kdf_KEYBYTES>;

// The array has one more byte for the terminator. Changing this text or the ids below changes the
// derived subkeys, and values sealed before would no longer open.
constexpr char kdf_context[crypto_kdf_CONTEXTBYTES + 1] = "pgcreds1";
constexpr std::uint64_t cipher_subkey_id = 1;
constexpr std::uint64_t nonce_subkey_id = 2;

// If initialisation throws, the flag stays unset and the next call tries again.
void ensure_sodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw AppError::io("libsodium could not be initialised");
    });
}

AppError key_file_error(const std::string& what) {
    return AppError::io(fmt::format("Could not use the credentials key file: {}", what));
}

// A file that cannot be opened gives nothing, which lets seal_value go on to make one. A file of
// the wrong size throws instead, so it is not mistaken for a missing key.
std::optional<Key> read_key_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != crypto_kdf_KEYBYTES) throw key_file_error("it does not hold a key");
    Key key;
    std::memcpy(key.data(), bytes.data(), key.size());
    return key;
}

/// Makes the key file without ever replacing one, so a concurrent maker's key wins and both use it.
Key create_key_file(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw AppError::io(error.message());
    Key key;
    randombytes_buf(key.data(), key.size());
    try {
        create_file_atomically(path, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), 0600);
    } catch (...) {
        sodium_memzero(key.data(), key.size());
        throw;
    }
    sodium_memzero(key.data(), key.size());
    // The key is read back from disk, not returned from memory, because the file may hold another
    // maker's key and values must be sealed with the one that stays.
    auto existing = read_key_file(path);
    if (!existing) throw key_file_error("it cannot be read");
    return *existing;
}

Key subkey(const Key& master, std::uint64_t id) {
    Key out;
    crypto_kdf_derive_from_key(out.data(), out.size(), id, kdf_context, master.data());
    return out;
}

std::string to_base64(const std::vector<unsigned char>& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The computed length includes a terminating zero: 3 bytes give 5, cut here to the 4
    // characters of text.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Decoded data is never longer than its text, so text.size() is room enough. No characters are
// ignored, so a line break or other stray character makes the whole decode fail.
std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
    std::vector<unsigned char> out(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

}  // namespace

bool is_sealed_value(std::string_view text) { return text.starts_with(sealed_value_prefix); }

std::string seal_value(std::string_view name, std::string_view plain) {
    ensure_sodium();
    std::filesystem::path path = credential_key_path();
    std::optional<Key> master = read_key_file(path);
    if (!master) master = create_key_file(path);
    Key cipher_key = subkey(*master, cipher_subkey_id);
    Key nonce_key = subkey(*master, nonce_subkey_id);
    sodium_memzero(master->data(), master->size());

    // A synthetic nonce: a keyed hash of the name and the plain text.
    std::vector<unsigned char> nonce_input(name.begin(), name.end());
    // The zero byte marks where the name ends; without it "ab" with "c" and "a" with "bc" would
    // hash alike.
    nonce_input.push_back(0);
    nonce_input.insert(nonce_input.end(), plain.begin(), plain.end());
    std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce;
    crypto_generichash(nonce.data(), nonce.size(), nonce_input.data(), nonce_input.size(), nonce_key.data(),
                       nonce_key.size());
    sodium_memzero(nonce_input.data(), nonce_input.size());

    // Layout: 24 bytes of nonce, the ciphertext, 16 bytes of tag. A 10-byte credential takes 50
    // bytes, which is 68 characters of base64 after the prefix.
    std::vector<unsigned char> sealed(nonce.size() + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    std::memcpy(sealed.data(), nonce.data(), nonce.size());
    unsigned long long sealed_length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        sealed.data() + nonce.size(), &sealed_length, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), reinterpret_cast<const unsigned char*>(name.data()), name.size(), nullptr, nonce.data(),
        cipher_key.data());
    sodium_memzero(cipher_key.data(), cipher_key.size());
    sodium_memzero(nonce_key.data(), nonce_key.size());
    sealed.resize(nonce.size() + sealed_length);
    return std::string(sealed_value_prefix) + to_base64(sealed);
}

std::optional<std::string> open_sealed_value(std::string_view name, std::string_view sealed) {
    if (!is_sealed_value(sealed)) return std::nullopt;
    ensure_sodium();
    std::optional<Key> master;
    try {
        master = read_key_file(credential_key_path());
    } catch (const AppError&) {
        // An unusable key file is treated like a value that does not open. A missing one is not
        // created here, as a new key could not open an old value.
        return std::nullopt;
    }
    if (!master) return std::nullopt;
    auto bytes = from_base64(sealed.substr(sealed_value_prefix.size()));
    constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    // Guards the subtraction below: under 40 bytes the unsigned size would wrap around.
    if (!bytes || bytes->size() < nonce_size + crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
    Key cipher_key = subkey(*master, cipher_subkey_id);
    sodium_memzero(master->data(), master->size());
    std::string plain(bytes->size() - nonce_size - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    unsigned long long plain_length = 0;
    int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plain_length, nullptr, bytes->data() + nonce_size,
        bytes->size() - nonce_size, reinterpret_cast<const unsigned char*>(name.data()), name.size(),
        bytes->data(), cipher_key.data());
    sodium_memzero(cipher_key.data(), cipher_key.size());
    // Decryption fails for a wrong key, a changed byte or a different name alike, and the caller
    // cannot tell which.
    if (opened != 0) return std::nullopt;
    plain.resize(plain_length);
    return plain;
}

}  // namespace pagora::settings
