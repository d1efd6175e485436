/// How the assistant's tools find the chapter a model means: by number, number word, "front matter" or name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/number_words.h"
#include "workspace/manuscript_records.h"

namespace pagora::tools {

/// ASCII digits with at most one leading "+", fitting 64 bits; anything else is nothing.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

using ::pagora::text::number_word_to_digits;

/// The chapter meant by `name` among `chapters` (in list order), or nothing. Numbers count the book's
/// regular chapters from 1; without `book_id` the book is that of the first chapter.
std::optional<workspace::Chapter> resolve_chapter(const std::vector<workspace::Chapter>& chapters,
                                                  std::string_view name, const std::optional<std::string>& book_id);

}  // namespace pagora::tools
