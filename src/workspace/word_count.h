/// The word count of a scene: runs of characters that are not Unicode White_Space in the stripped text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pagora::workspace {

/// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t code_point);

/// Maximal runs of characters that are not White_Space in UTF-8 text; bytes that do not decode count
/// as word characters.
std::uint32_t count_words(std::string_view text);
/// Those runs themselves, in order, as views into `text`.
std::vector<std::string_view> split_words(std::string_view text);

/// The words of prose: the runs of count_words that hold a letter or a digit, so a dash, a comma or
/// an ellipsis standing apart is no word. A character reference inside a run ("&amp;", "&#8212;")
/// counts as the character it names; a named one as no letter.
std::uint32_t count_prose_words(std::string_view text);

/// count_prose_words of the HTML after strip_html_tags: character references are not decoded, so
/// "&nbsp;" between two words joins them while a literal U+00A0 separates them.
std::uint32_t scene_word_count(std::string_view html);

}  // namespace pagora::workspace
