/// Bytes that cross the command boundary as a JSON array of numbers 0 to 255.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "json/nlohmann_json.h"

#include "json/record_fwd.h"

namespace pagora::json {

/// A value that dump() writes as a JSON array of byte values in order, in one pass.
inline Json byte_array(std::vector<std::uint8_t> bytes) { return Json::binary(std::move(bytes)); }

}  // namespace pagora::json
