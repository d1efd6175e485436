/// The "pagora" scheme and what a page may reach: the embedded interface at "pagora://app/", files of
/// the application-data folder at "pagora://asset/", and no other page inside a window.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/shell.h"

namespace pagora::platform {

inline constexpr const char* app_origin = "pagora://app/";

/// The web context every window shares: its storage below `data_dir`, the scheme registered.
GObjectPtr<WebKitWebContext> make_web_context(const std::filesystem::path& data_dir);

/// Whether a view shows a page of the embedded interface.
bool shows_interface(WebKitWebView* view);

/// A view's "decide-policy": pages of the interface load; any other address stays out of the window,
/// and one the author clicked opens in the system's browser. `refused` hears each address kept out.
gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       const std::function<void(const std::string& address)>& refused);

}  // namespace pagora::platform
