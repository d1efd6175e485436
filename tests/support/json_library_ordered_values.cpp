#include "support/json_library_instances.h"

template class nlohmann::basic_json<nlohmann::ordered_map>;
