/*
 * Opens zlib at run time and resolves its functions by name into one table, once per process.
 * load() stores a failure as text instead of throwing, and zlib_library() keeps that result in a
 * static local. Later calls therefore return the same table or throw the same message again,
 * without a second attempt.
 */
#include "files/zlib_library.h"

#include <dlfcn.h>

#include <string>

#include "base/app_error.h"

namespace pagora::files {

namespace {

struct Loaded {
    ZlibLibrary functions{};
    std::string failure;
};

template <typename Function>
void find(void* library, const char* name, Function& out, std::string& failure) {
    out = reinterpret_cast<Function>(::dlsym(library, name));
    // Only the first missing name is kept; the remaining lookups still run but leave the message
    // alone.
    if (out == nullptr && failure.empty()) failure = std::string("zlib has no ") + name;
}

Loaded load() {
    Loaded loaded;
    // Kept for the rest of the process, as libzip (which brings the same library) is.
    void* library = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        loaded.failure = std::string("cannot load zlib: ") + (why ? why : "unknown error");
        return loaded;
    }
    ZlibLibrary& f = loaded.functions;
    find(library, "crc32_z", f.crc32, loaded.failure);
    // In zlib.h deflateInit2 and inflateInit2 are macros. The library exports these underscore
    // names, whose callers must also pass the version string and the stream size.
    find(library, "deflateInit2_", f.deflate_init, loaded.failure);
    find(library, "deflate", f.deflate, loaded.failure);
    find(library, "deflateReset", f.deflate_reset, loaded.failure);
    find(library, "deflateEnd", f.deflate_end, loaded.failure);
    find(library, "deflateBound", f.deflate_bound, loaded.failure);
    find(library, "inflateInit2_", f.inflate_init, loaded.failure);
    find(library, "inflate", f.inflate, loaded.failure);
    find(library, "inflateReset", f.inflate_reset, loaded.failure);
    find(library, "inflateEnd", f.inflate_end, loaded.failure);
    return loaded;
}

}  // namespace

const ZlibLibrary& zlib_library() {
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) throw AppError::zip(loaded.failure);
    return loaded.functions;
}

}  // namespace pagora::files
