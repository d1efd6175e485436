/*
 * Turns the words a model uses for a chapter into one chapter of a given list. resolve_chapter
 * lower-cases the text and tries it as a number, then as front matter, then as a name; the first
 * reading that applies decides. chapter_number supplies the number and relies on parse_unsigned
 * for strict digit parsing.
 */
#include "tools/chapter_resolution.h"

#include <array>
#include <cstdint>

#include "text/utf8_text.h"

using pagora::text::number_word_to_digits;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::tools {

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value never wraps. After 1844674407370955161 a digit 5
        // still fits 64 bits, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

// Expects lower-cased text, as the prefix is compared literally. "chapter 12: the storm" loses its
// prefix and surrounding space, fails as a whole number, and gives 12 from its leading digits.
std::optional<std::uint64_t> chapter_number(std::string_view query) {
    if (auto whole = parse_unsigned(query)) return whole;
    std::string_view rest = query;
    while (rest.starts_with("chapter")) rest.remove_prefix(7);
    rest = trim_unicode_white_space(rest);
    if (auto whole = parse_unsigned(rest)) return whole;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits > 0) {
        if (auto leading = parse_unsigned(rest.substr(0, digits))) return leading;
    }
    if (auto word = number_word_to_digits(rest)) return parse_unsigned(*word);
    return std::nullopt;
}

}  // namespace

std::optional<workspace::Chapter> resolve_chapter(const std::vector<workspace::Chapter>& chapters,
                                                  std::string_view name, const std::optional<std::string>& book_id) {
    std::string query = to_lower_unicode(name);
    // With neither a book id nor a chapter there is no book to choose, and front() on an empty
    // list would be undefined.
    if (!book_id && chapters.empty()) return std::nullopt;
    std::string book = book_id ? *book_id : chapters.front().book_id;

    std::vector<const workspace::Chapter*> regular;
    for (const auto& chapter : chapters) {
        if (chapter.book_id == book && chapter.chapter_type != "front_matter") regular.push_back(&chapter);
    }
    // A number is final: 9 in a book of five regular chapters gives nothing and is not tried as a
    // name.
    if (auto number = chapter_number(query)) {
        // Zero counts as 1, which also keeps position - 1 from wrapping.
        std::uint64_t position = *number < 1 ? 1 : *number;
        if (position > regular.size()) return std::nullopt;
        return *regular[position - 1];
    }
    if (query == "front matter" || query == "frontmatter") {
        for (const auto& chapter : chapters) {
            if (chapter.book_id == book && chapter.chapter_type == "front_matter") return chapter;
        }
        // The current book has no front matter, so the first one in any book is taken.
        for (const auto& chapter : chapters) {
            if (chapter.chapter_type == "front_matter") return chapter;
        }
        return std::nullopt;
    }
    auto find = [&](bool same_book, bool contains) -> const workspace::Chapter* {
        for (const auto& chapter : chapters) {
            if (same_book && chapter.book_id != book) continue;
            std::string lowered = to_lower_unicode(chapter.name);
            if (contains ? lowered.find(query) != std::string::npos : lowered == query) return &chapter;
        }
        return nullptr;
    };
    // The current book goes before the quality of the match: for "storm", its own chapter "The
    // Storm" wins over one named exactly "Storm" in another book.
    for (auto [same_book, contains] : {std::pair{true, false}, {true, true}, {false, false}, {false, true}}) {
        if (const workspace::Chapter* found = find(same_book, contains)) return *found;
    }
    return std::nullopt;
}

}  // namespace pagora::tools
