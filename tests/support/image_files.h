/// Picked image files for upload tests.
#pragma once

#include <cctype>
#include <string>

namespace pagora::testing {

/// The first bytes of an image of the format the file name's extension names, or none.
inline std::string image_signature_for(const std::string& name) {
    std::string extension = name.substr(name.find_last_of('.') + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png") return "\x89PNG\r\n\x1a\n";
    if (extension == "jpg" || extension == "jpeg") return "\xFF\xD8\xFF";
    if (extension == "gif") return "GIF89a";
    if (extension == "webp") return std::string("RIFF\0\0\0\0WEBP", 12);
    return "";
}

}  // namespace pagora::testing
