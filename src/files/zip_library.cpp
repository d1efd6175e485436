/*
 * Opens libzip with dlopen and looks up a fixed list of its functions, filling one table that
 * zip_library hands out. The first call does the loading and stores the table together with a
 * failure text, empty on success; later calls reuse that result. Because a failure is returned as
 * text and not thrown by the loader, it is kept as well, and each later call throws it again
 * without a new attempt.
 */
#include "files/zip_library.h"

#include <dlfcn.h>

#include <string>

#include "base/app_error.h"

namespace pagora::files {

namespace {

// `functions` is complete only when `failure` is empty; after a failed load or lookup it holds
// null pointers.
struct Loaded {
    ZipLibrary functions{};
    std::string failure;
};

// `Function` is deduced from the field, so the cast takes its type from the libzip header. Only
// the first missing name is kept, as in "libzip has no zip_fread", and the later lookups still
// run.
template <typename Function>
void find(void* library, const char* name, Function& out, std::string& failure) {
    out = reinterpret_cast<Function>(::dlsym(library, name));
    if (out == nullptr && failure.empty()) failure = std::string("libzip has no ") + name;
}

// The names as strings: the header's macros leave them alone.
Loaded load() {
    Loaded loaded;
    // Kept for the rest of the process: archives opened through it may outlive any caller.
    void* library = ::dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror may return null, from which a std::string must not be built.
        const char* why = ::dlerror();
        loaded.failure = std::string("cannot load libzip: ") + (why ? why : "unknown error");
        return loaded;
    }
    ZipLibrary& f = loaded.functions;
    // Name and field are paired by hand: swapping two of the same signature, such as
    // zip_source_open and zip_source_close, would compile and call the wrong function.
    find(library, "zip_close", f.close, loaded.failure);
    find(library, "zip_dir_add", f.dir_add, loaded.failure);
    find(library, "zip_discard", f.discard, loaded.failure);
    find(library, "zip_error_code_system", f.error_code_system, loaded.failure);
    find(library, "zip_error_fini", f.error_fini, loaded.failure);
    find(library, "zip_error_init", f.error_init, loaded.failure);
    find(library, "zip_error_init_with_code", f.error_init_with_code, loaded.failure);
    find(library, "zip_error_strerror", f.error_strerror, loaded.failure);
    find(library, "zip_fclose", f.fclose, loaded.failure);
    find(library, "zip_file_add", f.file_add, loaded.failure);
    find(library, "zip_file_get_error", f.file_get_error, loaded.failure);
    find(library, "zip_file_set_dostime", f.file_set_dostime, loaded.failure);
    find(library, "zip_file_strerror", f.file_strerror, loaded.failure);
    find(library, "zip_fopen", f.fopen, loaded.failure);
    find(library, "zip_fopen_index", f.fopen_index, loaded.failure);
    find(library, "zip_fread", f.fread, loaded.failure);
    find(library, "zip_get_error", f.get_error, loaded.failure);
    find(library, "zip_get_name", f.get_name, loaded.failure);
    find(library, "zip_get_num_entries", f.get_num_entries, loaded.failure);
    find(library, "zip_open", f.open, loaded.failure);
    find(library, "zip_open_from_source", f.open_from_source, loaded.failure);
    find(library, "zip_set_file_compression", f.set_file_compression, loaded.failure);
    find(library, "zip_source_buffer", f.source_buffer, loaded.failure);
    find(library, "zip_source_buffer_create", f.source_buffer_create, loaded.failure);
    find(library, "zip_source_close", f.source_close, loaded.failure);
    find(library, "zip_source_error", f.source_error, loaded.failure);
    find(library, "zip_source_file", f.source_file, loaded.failure);
    find(library, "zip_source_free", f.source_free, loaded.failure);
    find(library, "zip_source_keep", f.source_keep, loaded.failure);
    find(library, "zip_source_open", f.source_open, loaded.failure);
    find(library, "zip_source_read", f.source_read, loaded.failure);
    find(library, "zip_source_stat", f.source_stat, loaded.failure);
    find(library, "zip_source_zip", f.source_zip, loaded.failure);
    find(library, "zip_stat", f.stat, loaded.failure);
    find(library, "zip_stat_index", f.stat_index, loaded.failure);
    find(library, "zip_stat_init", f.stat_init, loaded.failure);
    find(library, "zip_strerror", f.strerror, loaded.failure);
    return loaded;
}

}  // namespace

const ZipLibrary& zip_library() {
    // Initialised once, even when several threads arrive together. If load threw, the static would
    // stay uninitialised and the next call would load again.
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) throw AppError::zip(loaded.failure);
    return loaded.functions;
}

}  // namespace pagora::files
