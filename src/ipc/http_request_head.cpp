/*
 * Takes from the raw bytes of a request head the few fields that the guard judges. The request
 * line is cut into path and query, then the header lines are walked up to the blank line.
 * Delimiters are found before percent-decoding, so an encoded one stays part of the value it sits
 * in. Of a repeated field the first one wins.
 */
#include "ipc/http_request_head.h"

#include <algorithm>
#include <cctype>

namespace pagora::ipc {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts keep bytes above 127 from reaching std::tolower as negative values, which is undefined.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string percent_decoded(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%": "%2F" gives 2 * 16 + 15 = 47, a "/", while "%zz" or
        // a final "%4" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plus_is_space && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

std::optional<RequestHead> parse_request_head(std::string_view bytes) {
    std::size_t line_end = bytes.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    std::string_view line = bytes.substr(0, line_end);
    std::size_t first = line.find(' ');
    std::size_t last = line.rfind(' ');
    // With a single space both searches find the same place, so the line lacks a target or a
    // version.
    if (first == std::string_view::npos || last == first) return std::nullopt;
    std::string_view target = line.substr(first + 1, last - first - 1);
    RequestHead head;
    std::size_t question = target.find('?');
    head.path = percent_decoded(target.substr(0, question), false);
    if (question != std::string_view::npos) {
        std::string_view query = target.substr(question + 1);
        while (!query.empty()) {
            std::size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            std::size_t equals = pair.find('=');
            // The name is decoded before it is compared, so "%74oken=x" counts as "token". A bare
            // "token" without "=" sets an empty value rather than leaving the field unset.
            if (!head.query_token && percent_decoded(pair.substr(0, equals), true) == "token") {
                head.query_token = equals == std::string_view::npos ? "" : percent_decoded(pair.substr(equals + 1), true);
            }
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
    }
    std::size_t pos = line_end + 2;
    bool has_host = false, has_cookie = false;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string_view::npos || end == pos) break;
        std::string_view header = bytes.substr(pos, end - pos);
        pos = end + 2;
        std::size_t colon = header.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = header.substr(0, colon);
        std::string value(trimmed(header.substr(colon + 1)));
        // Host and cookies are plain strings, so flags record the first one: an empty first Host
        // still shuts out a second.
        if (same_name(name, "Host") && !has_host) {
            head.host = value;
            has_host = true;
        } else if (same_name(name, "Origin") && !head.origin) {
            head.origin = value;
        } else if (same_name(name, token_header) && !head.header_token) {
            head.header_token = value;
        } else if (same_name(name, "Cookie") && !has_cookie) {
            head.cookies = value;
            has_cookie = true;
        }
    }
    return head;
}

}  // namespace pagora::ipc
