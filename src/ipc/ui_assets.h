/// The interface's built files, embedded in the executable.
#pragma once

#include <cstddef>
#include <string_view>

namespace pagora::ipc::ui {

struct Asset {
    std::string_view path;  ///< "/index.html", "/assets/index-1a2b.js"
    std::string_view mime;
    const unsigned char* data;
    std::size_t size;
};

/// The asset at an absolute path, or null.
const Asset* find_asset(std::string_view path);

}  // namespace pagora::ipc::ui
