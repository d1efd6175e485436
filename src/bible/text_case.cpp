/*
 * Lower-cases through an ICU UTF-16 string, with results that do not vary with the machine's
 * language settings, and passes trimming on to the helper from the settings module.
 */
#include "bible/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "settings/utf8_text.h"

namespace pagora {

std::string to_lower_unicode(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string_view trim_unicode_white_space(std::string_view text) { return trim_unicode_whitespace(text); }

}  // namespace pagora
