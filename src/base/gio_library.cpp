/*
 * Opens the GIO shared library at run time and gathers the needed functions in one table. The
 * table is built on the first call of gio_library and shared by later callers. A failure is kept
 * in the same way and not retried. The table is handed out only when every symbol was found, so
 * callers need not test single pointers.
 */
#include "base/gio_library.h"

#include <dlfcn.h>

namespace pagora::base {

namespace {

// An empty `failure` means that every pointer in `functions` is set.
struct Loaded {
    GioLibrary functions{};
    std::string failure;
};

// Only the first missing name is kept as the reason; the lookups after it still run.
template <typename Function>
bool find(void* library, const char* name, Function& out, std::string& failure) {
    out = reinterpret_cast<Function>(::dlsym(library, name));
    if (out == nullptr && failure.empty()) failure = std::string("GIO has no ") + name;
    return out != nullptr;
}

Loaded load() {
    Loaded loaded;
    // Kept for the rest of the process: GLib does not support being unloaded.
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        loaded.failure = std::string("cannot load GIO: ") + (why ? why : "unknown error");
        return loaded;
    }
    GioLibrary& f = loaded.functions;
    std::string& failure = loaded.failure;
    // GLib and GObject functions are found through the GIO handle as well, because dlsym also
    // searches the libraries that GIO depends on.
    find(library, "g_free", f.free, failure);
    find(library, "g_error_free", f.error_free, failure);
    find(library, "g_object_unref", f.object_unref, failure);
    find(library, "g_variant_new", f.variant_new, failure);
    find(library, "g_variant_get", f.variant_get, failure);
    find(library, "g_variant_unref", f.variant_unref, failure);
    find(library, "g_dbus_address_get_for_bus_sync", f.dbus_address_get_for_bus_sync, failure);
    find(library, "g_dbus_connection_new_for_address_sync", f.dbus_connection_new_for_address_sync, failure);
    find(library, "g_dbus_connection_call_with_unix_fd_list_sync", f.dbus_connection_call_with_unix_fd_list_sync,
         failure);
    find(library, "g_dbus_connection_close_sync", f.dbus_connection_close_sync, failure);
    find(library, "g_unix_fd_list_get", f.unix_fd_list_get, failure);
    find(library, "g_file_new_for_path", f.file_new_for_path, failure);
    find(library, "g_file_get_uri", f.file_get_uri, failure);
    find(library, "g_app_info_launch_default_for_uri", f.app_info_launch_default_for_uri, failure);
    return loaded;
}

}  // namespace

const GioLibrary* gio_library(std::string* failure) {
    // The language runs this initialiser once even when several threads arrive together.
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) {
        if (failure) *failure = loaded.failure;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace pagora::base
