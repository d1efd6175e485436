/// The error of every model-provider request, with its one-line display text.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace pagora::providers {

class ProviderError : public std::exception {
public:
    enum class Kind : std::uint8_t { http, connection_failed, model_not_found, api_error, parse, auth };

    /// The HTTP client's own error text.
    static ProviderError http(std::string text) { return ProviderError(Kind::http, std::move(text)); }
    static ProviderError connection_failed(std::string text) {
        return ProviderError(Kind::connection_failed, std::move(text));
    }
    static ProviderError model_not_found(std::string model) {
        return ProviderError(Kind::model_not_found, std::move(model));
    }
    static ProviderError api_error(std::uint16_t status, std::string message) {
        return ProviderError(Kind::api_error, std::move(message), status);
    }
    static ProviderError parse(std::string text) { return ProviderError(Kind::parse, std::move(text)); }
    static ProviderError auth(std::string text) { return ProviderError(Kind::auth, std::move(text)); }

    Kind kind() const { return kind_; }
    std::uint16_t status() const { return status_; }
    /// The carried text: the message of an API error, else the case's text.
    const std::string& text() const { return text_; }
    /// "HTTP request failed: {}", "Connection failed: {}", "Model not found: {}", "API error ({}): {}",
    /// "Failed to parse response: {}" or "Authentication failed: {}".
    const std::string& display() const { return display_; }
    /// The case's name and its data, such as `ApiError { status: 401, message: "bad key" }`.
    std::string debug_form() const;

    const char* what() const noexcept override { return display_.c_str(); }

private:
    ProviderError(Kind kind, std::string text, std::uint16_t status = 0);

    Kind kind_;
    std::string text_;
    std::uint16_t status_;
    std::string display_;
};

}  // namespace pagora::providers
