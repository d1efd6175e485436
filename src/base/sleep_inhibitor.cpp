/*
 * Takes a sleep lock with one blocking D-Bus call and keeps the descriptor from the reply. The
 * constructor goes from library to address, connection, call and descriptor; a step that fails
 * leaves fd_ at -1 and its reason in failure_. The connection is closed before the constructor
 * returns, since the lock depends on the descriptor alone.
 */
#include "base/sleep_inhibitor.h"

#include <unistd.h>

#include "base/gio_library.h"

namespace pagora::base {

namespace {

// Limits the wait for the reply to the Inhibit call.
constexpr int call_timeout_ms = 5000;

// Takes over `error` and frees it, so the caller must not use it afterwards.
std::string take_message(const GioLibrary& gio, GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) gio.error_free(error);
    return text;
}

}  // namespace

SleepInhibitor::SleepInhibitor(const std::string& why) {
    const GioLibrary* library = gio_library(&failure_);
    if (!library) return;
    const GioLibrary& gio = *library;
    GError* error = nullptr;
    // A private connection: the shared one would outlive the address it was made for.
    gchar* address = gio.dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) {
        failure_ = take_message(gio, error);
        return;
    }
    GDBusConnection* bus = gio.dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    gio.free(address);
    if (!bus) {
        failure_ = take_message(gio, error);
        return;
    }
    GUnixFDList* fds = nullptr;
    // A cast is enough because GLib represents a type by its type string; the G_VARIANT_TYPE macro
    // would call a function that is not in the loaded table.
    const auto* reply_type = reinterpret_cast<const GVariantType*>("(h)");
    // The call consumes the floating reference of the new variant, so nothing here releases it.
    GVariant* reply = gio.dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        gio.variant_new("(ssss)", "sleep:idle", "Pagora", why.c_str(), "block"), reply_type,
        G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &fds, nullptr, &error);
    if (!reply) {
        failure_ = take_message(gio, error);
    } else {
        // The reply holds an index into `fds`, not a descriptor. unix_fd_list_get returns a
        // duplicate, which stays open when the list is released below.
        gint32 index = -1;
        gio.variant_get(reply, "(h)", &index);
        gio.variant_unref(reply);
        fd_ = fds ? gio.unix_fd_list_get(fds, index, &error) : -1;
        if (fd_ < 0) failure_ = fds ? take_message(gio, error) : "no descriptor in the reply";
    }
    if (fds) gio.object_unref(fds);
    gio.dbus_connection_close_sync(bus, nullptr, nullptr);
    gio.object_unref(bus);
}

SleepInhibitor::~SleepInhibitor() { release(); }

void SleepInhibitor::release() {
    if (fd_ < 0) return;
    ::close(fd_);
    // Keeps a second release, or the destructor after one, from closing a number that the system
    // may have given to another file.
    fd_ = -1;
}

}  // namespace pagora::base
