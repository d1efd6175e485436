/// Scene HTML from imported plain text, and the HTML escaping the import and the exports share.
#pragma once

#include <string>
#include <string_view>

namespace pagora::importer {

/// "&", "<", ">" and the double quote replaced by their entities, in that order; the apostrophe kept.
std::string escape_html(std::string_view text);

/// Paragraph elements of escaped text: blank lines end paragraphs (a hard-wrapped text is reflowed at
/// sentence ends), "_words_" become italic, and only the four markers "{{b}}", "{{/b}}", "{{i}}",
/// "{{/i}}" become tags.
std::string inline_markup_to_html(std::string_view text);

}  // namespace pagora::importer
