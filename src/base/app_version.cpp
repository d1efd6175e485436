#include "base/app_version.h"

namespace pagora {

const char* const app_version = PAGORA_VERSION;

}  // namespace pagora
