/// Plain text out of scene HTML, and text made safe to put into it; shared by the word count, the
/// manuscript search, the index and the export.
#pragma once

#include <string>
#include <string_view>

namespace pagora::workspace {

/// The text with every tag replaced by one space (none when the text so far ends in a space or a line
/// feed). Tags and comments are found by the HTML parser, so a ">" inside an attribute value or a
/// comment stays inside its tag; anything the parser drops is stripped character by character: "<"
/// opens a tag, ">" closes it, and text after a "<" that is never closed is dropped. Character
/// references are kept as written, not decoded. Text whose every tag ends at its first ">" and that holds
/// no comment or declaration (all that the editor writes) takes the character rule alone, without a parse.
std::string strip_html_tags(std::string_view html);

/// strip_html_tags through the HTML parser, whatever the text.
std::string strip_tags_by_parse(std::string_view html);

/// The character rule alone: "<" opens a tag, ">" closes it with one space unless the output ends in a
/// space or a line feed, and text after a "<" that is never closed is dropped.
std::string strip_tags_by_characters(std::string_view html);

/// The text with "&", "<", ">", '"' and "'" written as character references, for text from a model,
/// a template or an import that goes into scene HTML.
std::string escape_html_text(std::string_view text);

}  // namespace pagora::workspace
