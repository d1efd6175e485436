/*
 * Reads up to 12 bytes of a regular file and compares them with the signature its extension calls
 * for; later content is not looked at.
 */
#include "files/image_signature.h"

#include <array>
#include <fstream>
#include <string>

#include <fmt/format.h>

namespace pagora::files {

namespace {

// substr stops at the end of `bytes`, so a shorter input simply compares unequal.
bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

bool has_image_signature(const std::filesystem::path& file, std::string_view extension) {
    std::error_code error;
    // Not a FIFO or device, whose reading could block or never end.
    if (!std::filesystem::is_regular_file(file, error)) return false;
    std::ifstream in(file, std::ios::binary);
    std::array<char, 12> head{};
    in.read(head.data(), head.size());
    // gcount is what was really read: under 12 for a shorter file, 0 when opening failed.
    std::string_view bytes(head.data(), static_cast<std::size_t>(in.gcount()));
    if (extension == "png") return starts_with(bytes, "\x89PNG\r\n\x1a\n");
    if (extension == "jpg" || extension == "jpeg") return starts_with(bytes, "\xFF\xD8\xFF");
    if (extension == "gif") return starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a");
    // Four size bytes lie between "RIFF" and "WEBP". The length test comes before substr(8, 4),
    // which throws when fewer than 8 bytes were read.
    if (extension == "webp") return starts_with(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP";
    return false;
}

std::string image_signature_refusal(std::string_view extension) {
    return fmt::format("The file is not a .{} image. Use jpg, png, gif, or webp.", extension);
}

}  // namespace pagora::files
