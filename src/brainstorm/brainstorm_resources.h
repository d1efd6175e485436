/// The brainstorm's prompt texts (resources/brainstorm), embedded in the executable.
#pragma once

#include <cstddef>
#include <string_view>

namespace pagora::brainstorm::resources {

struct Asset {
    std::string_view path;  ///< "/system_prompt.txt"
    std::string_view mime;
    const unsigned char* data;
    std::size_t size;
};

/// The embedded file at an absolute path, or null.
const Asset* find_asset(std::string_view path);

}  // namespace pagora::brainstorm::resources
