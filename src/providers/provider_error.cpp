/*
 * Builds the texts of a provider error. The constructor masks secrets in the carried text first
 * and derives the display line from the masked form; debug_form starts from the same stored text,
 * so neither shows the raw input.
 */
#include "providers/provider_error.h"

#include <fmt/format.h>

#include "base/logging.h"
#include "json/record.h"

namespace pagora::providers {

// The display line is built once and stored because what() is noexcept and returns a pointer into
// it. For example, status 401 with "bad key" gives "API error (401): bad key".
ProviderError::ProviderError(Kind kind, std::string text, std::uint16_t status)
    : kind_(kind), text_(logging::mask_secrets(text)), status_(status) {
    switch (kind_) {
    case Kind::http: display_ = "HTTP request failed: " + text_; break;
    case Kind::connection_failed: display_ = "Connection failed: " + text_; break;
    case Kind::model_not_found: display_ = "Model not found: " + text_; break;
    case Kind::api_error: display_ = fmt::format("API error ({}): {}", status_, text_); break;
    case Kind::parse: display_ = "Failed to parse response: " + text_; break;
    case Kind::auth: display_ = "Authentication failed: " + text_; break;
    }
}

std::string ProviderError::debug_form() const {
    // Dumping as a JSON string adds the quotes and escapes inner quotes and line breaks, which
    // keeps the form on one line.
    std::string quoted = json::dump(json::Json(text_));
    switch (kind_) {
    case Kind::http: return fmt::format("Http({})", quoted);
    case Kind::connection_failed: return fmt::format("ConnectionFailed({})", quoted);
    case Kind::model_not_found: return fmt::format("ModelNotFound({})", quoted);
    case Kind::api_error: return fmt::format("ApiError {{ status: {}, message: {} }}", status_, quoted);
    case Kind::parse: return fmt::format("Parse({})", quoted);
    case Kind::auth: return fmt::format("Auth({})", quoted);
    }
    return {};
}

}  // namespace pagora::providers
