/// The drop-cap package's Typst sources (resources/droplet), embedded in the executable.
#pragma once

#include <cstddef>
#include <string_view>

namespace pagora::exporting::droplet_resources {

struct Asset {
    std::string_view path;  ///< "/lib.typ"
    std::string_view mime;
    const unsigned char* data;
    std::size_t size;
};

/// The embedded file at an absolute path, or null.
const Asset* find_asset(std::string_view path);

}  // namespace pagora::exporting::droplet_resources
