/// JSON text appended to a string, for the tree writer (`dump`) and for codecs that write a value straight
/// to text; both share these pieces, so a value comes out byte for byte the same either way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/nlohmann_json.h"
#include "json/record_fwd.h"

namespace pagora::json {

/// Shortest round-trip text of a double, as the writer prints it ("1.0", "0.7", "1e20").
std::string format_double(double value);

namespace text {

/// A quoted string: quotes, backslashes and control characters escaped, every other byte as it is.
void write_string(std::string& out, std::string_view value);
/// The shortest round-trip text of a finite number; null for infinities and NaN.
void write_double(std::string& out, double value);
void write_signed(std::string& out, std::int64_t value);
void write_unsigned(std::string& out, std::uint64_t value);
/// A single-quoted JavaScript string literal whose value is `value`, for a page to read JSON text with JSON.parse:
/// backslashes, quotes, line terminators and NUL escaped, every other byte as it is.
void write_script_string(std::string& out, std::string_view value);
/// A value of the tree, compact; with `indent` at 0 or more, laid out with that many spaces a level.
void write_value(std::string& out, const Json& value, int indent = -1);

}  // namespace text

}  // namespace pagora::json
