/// One sentence for the author for every provider failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "providers/provider_error.h"

namespace pagora::providers {

/// The author's text for an error of a call or of the start of a stream.
std::string friendly_provider_error(const ProviderError& error);
/// The author's text for an error text that arrived inside a stream.
std::string friendly_error_text(std::string_view text);
/// The name other callers know the stream form by.
inline std::string friendly_stream_error(std::string_view text) { return friendly_error_text(text); }

}  // namespace pagora::providers
