/*
 * Builds a one-chapter book with a paragraph for each script line, and supplies both sides of a
 * glyph comparison: the symbol ids an SVG page defines and the number of different characters in a
 * text.
 */
#include "export/pdf_glyphs_fixture.h"

#include <regex>

namespace pagora::exporting {

const std::vector<std::string> script_lines{"日本語の文章です", "ψλφδ ξηθ", "жщюя фыль", "Zażółć gęślą jaźń"};

ExportBookContent book_of_scripts() {
    std::string html;
    for (const std::string& line : script_lines) html += "<p>" + line + "</p>";
    return {"Scripts", {{"Harbour", "regular", {{"Scene 1", html, "none"}}}}};
}

std::set<std::string> distinct_glyphs(const std::string& svg) {
    std::set<std::string> ids;
    static const std::regex symbol("<symbol id=\"([^\"]+)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), symbol), end; it != end; ++it) ids.insert((*it)[1]);
    return ids;
}

std::size_t distinct_characters(const std::vector<std::string>& texts) {
    std::set<char32_t> seen;
    for (const std::string& text : texts) {
        for (std::size_t index = 0; index < text.size();) {
            unsigned char lead = static_cast<unsigned char>(text[index]);
            // The lead byte gives the UTF-8 length and the mask below keeps its payload bits: 日 is
            // E6 97 A5, so length 3, mask 0x0F, result 0x65E5. The input must be valid UTF-8.
            std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t c = lead < 0x80 ? lead : lead & (0x3F >> (length - 1));
            for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[index + k]) & 0x3F);
            if (c != ' ') seen.insert(c);
            index += length;
        }
    }
    return seen.size();
}

}  // namespace pagora::exporting
