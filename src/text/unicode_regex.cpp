/*
 * Wraps PCRE2 so that a pattern is compiled once and then searched any number of times. The
 * constructor fills the hidden Code; search runs it and copies the byte offsets out of PCRE2's
 * match block into a RegexMatch. That result keeps only a view of the subject, so the subject's
 * bytes must outlive it.
 */
#include "text/unicode_regex.h"

#include <cstdio>
#include <cstdlib>

// Must stand before pcre2.h, which uses it to map the generic pcre2_ names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace pagora::text {

struct UnicodeRegex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

std::string_view RegexMatch::group(std::size_t index) const {
    if (!has(index)) return {};
    auto [begin, end] = *groups_[index];
    return subject_.substr(begin, end - begin);
}

UnicodeRegex::UnicodeRegex(std::string_view pattern) : code_(std::make_unique<Code>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                                &error, &offset, nullptr);
    if (!code_->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        std::fprintf(stderr, "invalid pattern at %zu: %s\n", static_cast<std::size_t>(offset),
                     reinterpret_cast<const char*>(message));
        std::abort();
    }
    pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE);  // optional speed-up; matching works without it
}

// Defined here because the header only declares Code, and unique_ptr needs the complete type to
// delete it.
UnicodeRegex::~UnicodeRegex() = default;

std::optional<RegexMatch> UnicodeRegex::search(std::string_view subject, std::size_t from) const {
    if (from > subject.size()) return std::nullopt;
    // Each search has its own match block, so concurrent searches share only the compiled pattern.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
    std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> guard(data, pcre2_match_data_free);
    // Invalid UTF-8 is an error of PCRE2's own check and so no match.
    int count = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                            data, nullptr);
    // Negative counts cover both no match and errors, such as a `from` inside a multi-byte
    // character.
    if (count <= 0) return std::nullopt;
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    std::uint32_t pairs = pcre2_get_ovector_count(data);
    RegexMatch match;
    match.subject_ = subject;
    match.start_ = ovector[0];
    match.end_ = ovector[1];
    match.groups_.resize(pairs);
    // count is one more than the highest group that was set; later groups keep their std::nullopt.
    for (std::uint32_t index = 0; index < pairs && index < static_cast<std::uint32_t>(count); ++index) {
        if (ovector[2 * index] == PCRE2_UNSET) continue;
        match.groups_[index] = std::pair{static_cast<std::size_t>(ovector[2 * index]),
                                         static_cast<std::size_t>(ovector[2 * index + 1])};
    }
    return match;
}

}  // namespace pagora::text
