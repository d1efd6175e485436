/// The application's version text, a constant of the build.
#pragma once

namespace pagora::base {

/// "1.0.1": the configured version, also shown by the About dialog and sent with ratings.
extern const char* const app_version;

}  // namespace pagora::base
