/*
 * Opens the shared libcurl at run time and fills a table of function pointers from it. The first
 * call to curl_library runs the load, and later calls read the same stored result. A failure is
 * kept as text beside the table, so it is thrown again on later calls and the load is not retried.
 */
#include "net/curl_library.h"

#include <dlfcn.h>

#include <string>

#include "net/http_client.h"

namespace pagora::net {

namespace {

struct Loaded {
    CurlLibrary functions{};
    std::string failure;
};

// Casts the symbol to the pointer type of the field it fills. Only the first missing name is
// recorded, so the caller can run through its whole list without a check after each lookup.
template <typename Function>
void find(void* library, const char* name, Function& out, std::string& failure) {
    out = reinterpret_cast<Function>(::dlsym(library, name));
    if (out == nullptr && failure.empty()) failure = std::string("libcurl has no ") + name;
}

Loaded load() {
    Loaded loaded;
    // Kept for the rest of the process: handles and the library's global state outlive any caller.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        loaded.failure = std::string("cannot load libcurl: ") + (why ? why : "unknown error");
        return loaded;
    }
    CurlLibrary& f = loaded.functions;
    std::string& failure = loaded.failure;
    find(library, "curl_global_init", f.global_init, failure);
    find(library, "curl_easy_init", f.easy_init, failure);
    find(library, "curl_easy_setopt", f.easy_setopt, failure);
    find(library, "curl_easy_getinfo", f.easy_getinfo, failure);
    find(library, "curl_easy_perform", f.easy_perform, failure);
    find(library, "curl_easy_cleanup", f.easy_cleanup, failure);
    find(library, "curl_easy_strerror", f.easy_strerror, failure);
    find(library, "curl_multi_init", f.multi_init, failure);
    find(library, "curl_multi_add_handle", f.multi_add_handle, failure);
    find(library, "curl_multi_remove_handle", f.multi_remove_handle, failure);
    find(library, "curl_multi_perform", f.multi_perform, failure);
    find(library, "curl_multi_poll", f.multi_poll, failure);
    find(library, "curl_multi_info_read", f.multi_info_read, failure);
    find(library, "curl_multi_cleanup", f.multi_cleanup, failure);
    find(library, "curl_slist_append", f.slist_append, failure);
    find(library, "curl_slist_free_all", f.slist_free_all, failure);
    return loaded;
}

}  // namespace

const CurlLibrary& curl_library() {
    // Threads that arrive together wait here while one of them loads. A load failure is thrown
    // after this line, not inside it: an exception from the initializer would leave the static
    // unset and make the next call load again.
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) throw HttpError(loaded.failure, false, false);
    return loaded.functions;
}

}  // namespace pagora::net
