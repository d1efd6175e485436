/// Steps the caller can do without: run, and on failure logged at debug level and left behind.
#pragma once

#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pagora::base {

/// For `best_effort<AnyFailure>`: every thrown value is caught, not only exceptions.
struct AnyFailure {};

/// Writes the debug record of a best-effort step that failed; never throws.
void log_skipped_step(std::string_view what, std::string_view failure) noexcept;

/// Runs `step`, which the caller can do without: a failure of type `Caught` is logged at debug
/// level under `what` ("trim pinned context") and goes no further.
template <class Caught = std::exception, class Step>
void best_effort(std::string_view what, Step&& step) noexcept(std::is_same_v<Caught, AnyFailure>) {
    if constexpr (std::is_same_v<Caught, AnyFailure>) {
        try {
            std::forward<Step>(step)();
        } catch (const std::exception& error) {
            log_skipped_step(what, error.what());
        } catch (...) {
            log_skipped_step(what, "an unknown failure");
        }
    } else {
        try {
            std::forward<Step>(step)();
        } catch (const Caught& error) {
            log_skipped_step(what, error.what());
        }
    }
}

/// As best_effort, for a step with an answer: the step's answer, or `fallback` when it fails.
template <class Caught = std::exception, class T, class Step>
T best_effort_or(std::string_view what, T fallback, Step&& step) {
    best_effort<Caught>(what, [&] { fallback = std::forward<Step>(step)(); });
    return fallback;
}

}  // namespace pagora::base
