/*
 * Defines the version text once, from a macro set by the build.
 */
#include "base/app_version.h"

namespace pagora::base {

const char* const app_version = PAGORA_VERSION;

}  // namespace pagora::base
