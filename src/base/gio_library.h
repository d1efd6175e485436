/// The few GIO functions that the program calls, loaded when first asked for: a process that never
/// reaches the system bus or the default application maps no GLib at all.
#pragma once

#include <string>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace pagora::base {

struct GioLibrary {
    decltype(&g_free) free;
    decltype(&g_error_free) error_free;
    decltype(&g_object_unref) object_unref;
    decltype(&g_variant_new) variant_new;
    decltype(&g_variant_get) variant_get;
    decltype(&g_variant_unref) variant_unref;
    decltype(&g_dbus_address_get_for_bus_sync) dbus_address_get_for_bus_sync;
    decltype(&g_dbus_connection_new_for_address_sync) dbus_connection_new_for_address_sync;
    decltype(&g_dbus_connection_call_with_unix_fd_list_sync) dbus_connection_call_with_unix_fd_list_sync;
    decltype(&g_dbus_connection_close_sync) dbus_connection_close_sync;
    decltype(&g_unix_fd_list_get) unix_fd_list_get;
    decltype(&g_file_new_for_path) file_new_for_path;
    decltype(&g_file_get_uri) file_get_uri;
    decltype(&g_app_info_launch_default_for_uri) app_info_launch_default_for_uri;
};

/// The library, loaded on the first call; nullptr when it cannot be, with the loader's reason in
/// `failure` (when given).
const GioLibrary* gio_library(std::string* failure = nullptr);

}  // namespace pagora::base
