#include "base/sleep_inhibitor.h"

#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace pagora {

namespace {

constexpr int call_timeout_ms = 5000;

std::string take_message(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

SleepInhibitor::SleepInhibitor(const std::string& why) {
    GError* error = nullptr;
    // A private connection: the shared one would outlive the address it was made for.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) {
        failure_ = take_message(error);
        return;
    }
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!bus) {
        failure_ = take_message(error);
        return;
    }
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", "Pagora", why.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &fds, nullptr, &error);
    if (!reply) {
        failure_ = take_message(error);
    } else {
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        g_variant_unref(reply);
        fd_ = fds ? g_unix_fd_list_get(fds, index, &error) : -1;
        if (fd_ < 0) failure_ = fds ? take_message(error) : "no descriptor in the reply";
    }
    if (fds) g_object_unref(fds);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

SleepInhibitor::~SleepInhibitor() { release(); }

void SleepInhibitor::release() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace pagora
