/// Owning pointers for what GLib hands out: a GObject reference, strings it allocated, a GError.
#pragma once

#include <memory>
#include <string>

#include <glib-object.h>

namespace pagora::platform {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
/// Holds one reference to a GObject and drops it when it goes.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
/// A string GLib allocated.
using GText = std::unique_ptr<gchar, GFree>;

/// The text of a GLib string, empty for null.
inline std::string text_of(const GText& text) { return text ? std::string(text.get()) : std::string(); }

struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
/// A null-ended list of strings GLib allocated.
using GStrings = std::unique_ptr<gchar*, GStrvFree>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace pagora::platform
