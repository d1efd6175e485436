/// zlib, loaded when an archive is first written rather than linked, as libzip is (files/zip_library.h).
#pragma once

#include <zlib.h>

namespace pagora::files {

struct ZlibLibrary {
    decltype(&::crc32_z) crc32;
    decltype(&::deflateInit2_) deflate_init;
    decltype(&::deflate) deflate;
    decltype(&::deflateReset) deflate_reset;
    decltype(&::deflateEnd) deflate_end;
    decltype(&::deflateBound) deflate_bound;
    decltype(&::inflateInit2_) inflate_init;
    decltype(&::inflate) inflate;
    decltype(&::inflateReset) inflate_reset;
    decltype(&::inflateEnd) inflate_end;
};

/// The library, loaded on the first call. Throws AppError (zip) when it cannot be loaded.
const ZlibLibrary& zlib_library();

}  // namespace pagora::files
