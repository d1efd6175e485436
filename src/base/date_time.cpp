/*
 * Converts between nanosecond UTC time points and RFC 3339 text. Both written forms and the file
 * stamp go through format_with and differ in the suffix and in what is done to the result. Reading
 * moves one cursor through the text with small helpers that advance it only on success, then
 * subtracts the offset to reach UTC. The JSON codec at the end builds on both directions and turns
 * a failed parse into a JSON error.
 */
#include "base/date_time.h"

#include <cstdint>

#include <date/date.h>
#include <fmt/format.h>

#include "json/record.h"

namespace pagora::base {

namespace {

using namespace std::chrono;

// Floors to the day first, so the time within the day is never negative, even before 1970: one
// second before the epoch gives 1969-12-31 and 23:59:59.
std::string format_with(UtcTime time, const char* suffix) {
    auto day = date::floor<date::days>(time);
    date::year_month_day ymd{day};
    auto in_day = time - day;
    auto h = duration_cast<hours>(in_day);
    auto m = duration_cast<minutes>(in_day - h);
    auto s = duration_cast<seconds>(in_day - h - m);
    auto nanos = (in_day - h - m - s).count();
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                  h.count(), m.count(), s.count());
    // The coarsest exact unit is tried first: 345000000 ns gives ".345", while 345600000 ns needs
    // six digits and gives ".345600".
    if (nanos != 0) {
        if (nanos % 1000000 == 0) out += fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0) out += fmt::format(".{:06}", nanos / 1000);
        else out += fmt::format(".{:09}", nanos);
    }
    out += suffix;
    return out;
}

// Reads exactly `count` ASCII digits and moves `at` past them. On failure `at` stays where it was,
// but `value` may hold a partial number.
bool read_digits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        char c = text[at + index];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

// Steps over one character if it is among `choices`; the end of the text counts as a mismatch.
bool expect(std::string_view text, std::size_t& at, std::string_view choices) {
    if (at >= text.size() || choices.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
}

}  // namespace

UtcTime utc_now() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::string format_rfc3339_z(UtcTime time) { return format_with(time, "Z"); }
std::string format_rfc3339_offset(UtcTime time) { return format_with(time, "+00:00"); }

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
    std::size_t at = 0;
    int year, month, day, hour, minute, second;
    if (!read_digits(text, at, 4, year) || !expect(text, at, "-") || !read_digits(text, at, 2, month) ||
        !expect(text, at, "-") || !read_digits(text, at, 2, day) || !expect(text, at, "Tt ") ||
        !read_digits(text, at, 2, hour) || !expect(text, at, ":") || !read_digits(text, at, 2, minute) ||
        !expect(text, at, ":") || !read_digits(text, at, 2, second)) {
        return std::nullopt;
    }
    date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                             date::day{static_cast<unsigned>(day)}};
    // ok() refuses dates that the calendar lacks, such as 2025-02-30. A leap second written as :60
    // is refused too.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::int64_t nanos = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits after the ninth are stepped over, so a longer fraction is cut, not rounded,
            // and `nanos` cannot overflow.
            if (digits < 9) nanos = nanos * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return std::nullopt;
        // Scales a short fraction to nanoseconds: ".5" is read as 5, and eight more zeros make it
        // 500000000.
        for (std::size_t pad = digits; pad < 9; ++pad) nanos *= 10;
    }
    int offset_minutes = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int sign = text[at] == '-' ? -1 : 1;
        ++at;
        int offset_hours, offset_mins;
        if (!read_digits(text, at, 2, offset_hours) || !expect(text, at, ":") ||
            !read_digits(text, at, 2, offset_mins) || offset_hours > 23 || offset_mins > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-05:30" gives -330.
        offset_minutes = sign * (offset_hours * 60 + offset_mins);
    } else {
        // A time without an offset is refused, since its UTC value would be unknown.
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    UtcTime local = date::sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + nanoseconds{nanos};
    // The offset is what local time is ahead of UTC, so it is taken away: 09:30+02:00 becomes
    // 07:30.
    return local - minutes{offset_minutes};
}

std::string file_time_stamp(UtcTime time) {
    // Whole seconds leave no fraction for format_with to append, and the empty suffix leaves out
    // the "Z".
    std::string text = format_with(floor<seconds>(time), "");
    // Index 11 is the first character after the "T", so 09:30:12 becomes 09-30-12.
    for (std::size_t index = 11; index < text.size(); ++index) {
        if (text[index] == ':') text[index] = '-';
    }
    return text;
}

}  // namespace pagora::base

namespace pagora::json {

Json Codec<base::UtcDateTime>::write(const base::UtcDateTime& value) { return base::format_rfc3339_z(value.time); }

base::UtcDateTime Codec<base::UtcDateTime>::read(const Node& node, ReadMode) {
    // Tested before the type check, which would otherwise report a broken node as a value of the
    // wrong type.
    if (node.type == Node::Type::broken) throw_broken(node);
    if (node.type != Node::Type::string) throw_invalid_type(node, expected);
    auto parsed = base::parse_rfc3339(node.text);
    if (!parsed) {
        throw Error(fmt::format("invalid value: string \"{}\", expected {}", node.text, expected), node.end);
    }
    return base::UtcDateTime{*parsed};
}

}  // namespace pagora::json
