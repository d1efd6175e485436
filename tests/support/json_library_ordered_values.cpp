/*
 * Expands the JSON library macro for ordered_json, which keeps insertion order.
 */
#include "support/json_library_instances.h"

PAGORA_JSON_LIBRARY_VALUE(, nlohmann::ordered_json)
