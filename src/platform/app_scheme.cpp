/*
 * Answers requests for "pagora" addresses and decides which addresses a web view may load.
 * make_web_context registers the scheme, and its requests go to serve_asset, which first offers
 * them to serve_data_file and then looks among the embedded pages. A request is finished exactly
 * once on each path, with a response or a not-found error. The prefix app_origin ties the parts
 * together: it marks embedded pages, the views that may read data files and the navigations that
 * stay inside.
 */
#include "platform/app_scheme.h"

#include <libsoup/soup.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "files/asset_scope.h"
#include "ipc/ui_assets.h"

using pagora::files::asset_in_scope;
using pagora::files::asset_mime_type;

namespace pagora::platform {

namespace fs = std::filesystem;

namespace {

void finish_not_found(WebKitURISchemeRequest* request, const std::string& uri) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

/// "pagora://asset/<escaped absolute path>": a file of the application-data folder (covers, images),
/// for pages of the interface only. A query after the path (a version that makes the page load a
/// replaced file again) is not part of it.
bool serve_data_file(WebKitURISchemeRequest* request, const std::string& uri) {
    static const std::string prefix = "pagora://asset/";
    // False leaves the request unanswered for serve_asset to handle; true means it was finished
    // here, with the file or with an error.
    if (uri.rfind(prefix, 0) != 0) return false;
    std::string escaped = uri.substr(prefix.size());
    // The cut comes before unescaping, so an escaped question mark stays in the name:
    // "a%3Fb.png?v=2" becomes "a%3Fb.png" and then "a?b.png". Without a query, find gives npos and
    // the whole text is kept.
    escaped = escaped.substr(0, escaped.find('?'));
    GText decoded(g_uri_unescape_string(escaped.c_str(), nullptr));
    std::optional<fs::path> file;
    // The address of the asking view decides, not the requested one. A malformed escape, a foreign
    // page and a path out of scope all leave `file` empty and end in the same not-found answer.
    if (decoded && shows_interface(webkit_uri_scheme_request_get_web_view(request))) file = asset_in_scope(decoded.get());
    GObjectPtr<GFileInputStream> stream;
    if (file) stream.reset(g_file_read(GObjectPtr<GFile>(g_file_new_for_path(file->c_str())).get(), nullptr, nullptr));
    if (!stream) {
        finish_not_found(request, uri);
        return true;
    }
    std::error_code size_error;
    // The error_code form does not throw; on failure the length is passed as -1, which WebKit
    // takes as unknown.
    auto size = fs::file_size(*file, size_error);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(G_INPUT_STREAM(stream.get()), size_error ? -1 : static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_content_type(response.get(), asset_mime_type(*file));
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    return true;
}

void serve_asset(WebKitURISchemeRequest* request) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (serve_data_file(request, uri)) return;
    const ipc::ui::Asset* asset = nullptr;
    if (uri.rfind(app_origin, 0) == 0) {
        std::string path = webkit_uri_scheme_request_get_path(request);
        if (path.empty() || path == "/") path = "/index.html";
        asset = ipc::ui::find_asset(path);
        // A path without a dot counts as a route of the interface: "/books/7" gets index.html,
        // while a missing "/app.js" is reported as not found.
        if (!asset && path.find('.') == std::string::npos) asset = ipc::ui::find_asset("/index.html");
    }
    if (!asset) {
        finish_not_found(request, uri);
        return;
    }
    // The stream reads the asset's bytes in place and has no function to free them, so they must
    // outlive it.
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(asset->data, static_cast<gssize>(asset->size), nullptr));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->size)));
    std::string mime(asset->mime);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    // The response takes the headers over.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // No page of another origin inside ours: frames could otherwise reach the message handler.
    soup_message_headers_append(headers, "Content-Security-Policy", "frame-src 'self'; object-src 'none'; base-uri 'self'");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(const fs::path& data_dir) {
    std::string storage = (data_dir / "webview").string();
    std::string cache = (data_dir / "webview" / "cache").string();
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", storage.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_register_uri_scheme(
        context.get(), "pagora", [](WebKitURISchemeRequest* request, gpointer) { serve_asset(request); }, nullptr,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "pagora");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "pagora");
    return context;
}

bool shows_interface(WebKitWebView* view) {
    const gchar* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && g_str_has_prefix(uri, app_origin);
}

gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       const std::function<void(const std::string& address)>& refused) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string address = uri ? uri : "";
    bool ours = address.rfind(app_origin, 0) == 0 || address == "about:blank";
    // An interface address that asks for a new window falls through: it is ignored and reported to
    // `refused`, but not sent to the browser.
    if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (!ours && webkit_navigation_action_is_user_gesture(action)) {
        try {
            open_address(address);
        } catch (const std::exception& error) {
            // The exception ends here because the caller is a C signal emission, which it must not
            // unwind.
            spdlog::warn(fmt::format("Refused to open {}: {}", address, error.what()));
        }
    }
    if (refused) refused(address);
    return TRUE;
}

}  // namespace pagora::platform
