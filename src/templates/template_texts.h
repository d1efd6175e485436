/// The built-in template texts (resources/templates), embedded in the executable.
#pragma once

#include <cstddef>
#include <string_view>

namespace pagora::templates::texts {

struct Asset {
    std::string_view path;  ///< "/index.json", "/blank.json"
    std::string_view mime;
    const unsigned char* data;
    std::size_t size;
};

/// The embedded file at an absolute path, or null.
const Asset* find_asset(std::string_view path);

}  // namespace pagora::templates::texts
