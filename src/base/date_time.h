/// UTC date-times of the project files: RFC 3339 text in both written forms, and reading any offset.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "json/record_fwd.h"

namespace pagora::base {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

/// A UTC date-time field of a project file; written with the suffix "Z".
struct UtcDateTime {
    UtcTime time{};
    bool operator==(const UtcDateTime&) const = default;
};

/// The current UTC time at nanosecond resolution.
UtcTime utc_now();

/// "2025-03-01T09:30:12.345Z": the fraction has 3, 6 or 9 digits, the fewest that are exact, and is
/// left out when zero.
std::string format_rfc3339_z(UtcTime time);
/// The same with the offset written "+00:00".
std::string format_rfc3339_offset(UtcTime time);
/// Reads an RFC 3339 date-time with any offset, converted to UTC; none when the text is not one.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

/// "%Y-%m-%dT%H-%M-%S" of a UTC time (the backup and kept-folder time stamp).
std::string file_time_stamp(UtcTime time);

}  // namespace pagora::base

namespace pagora::json {

template <>
struct Codec<base::UtcDateTime> {
    static constexpr const char* expected = "an RFC 3339 formatted date and time string";
    static constexpr const char* kind = "string";
    static base::UtcDateTime read(const Node& node, ReadMode mode);
    static Json write(const base::UtcDateTime& value);
};

}  // namespace pagora::json
