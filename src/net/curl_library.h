/// libcurl, loaded when the first HTTP exchange starts rather than linked, so that a process that never
/// speaks HTTP maps none of it (nor the TLS, Kerberos and LDAP libraries it brings). Included after
/// <curl/curl.h> by the HTTP client alone: its macros send the library's names to the loaded functions.
#pragma once

#include <curl/curl.h>

namespace pagora::net {

struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

/// The library, loaded on the first call. Throws HttpError when it cannot be loaded.
const CurlLibrary& curl_library();

}  // namespace pagora::net

// The header's type-checking wrappers call the linked functions by name.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#define curl_global_init (::pagora::net::curl_library().global_init)
#define curl_easy_init (::pagora::net::curl_library().easy_init)
#define curl_easy_setopt (::pagora::net::curl_library().easy_setopt)
#define curl_easy_getinfo (::pagora::net::curl_library().easy_getinfo)
#define curl_easy_perform (::pagora::net::curl_library().easy_perform)
#define curl_easy_cleanup (::pagora::net::curl_library().easy_cleanup)
#define curl_easy_strerror (::pagora::net::curl_library().easy_strerror)
#define curl_multi_init (::pagora::net::curl_library().multi_init)
#define curl_multi_add_handle (::pagora::net::curl_library().multi_add_handle)
#define curl_multi_remove_handle (::pagora::net::curl_library().multi_remove_handle)
#define curl_multi_perform (::pagora::net::curl_library().multi_perform)
#define curl_multi_poll (::pagora::net::curl_library().multi_poll)
#define curl_multi_info_read (::pagora::net::curl_library().multi_info_read)
#define curl_multi_cleanup (::pagora::net::curl_library().multi_cleanup)
#define curl_slist_append (::pagora::net::curl_library().slist_append)
#define curl_slist_free_all (::pagora::net::curl_library().slist_free_all)
