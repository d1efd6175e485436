/// The characters the export's typefaces can set: the fallback families after the chosen one, the
/// scripts that need the CJK faces, and the union of the faces' character maps.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::exporting {

/// Set after the chosen family, in this order: a face with wide Latin, Greek and Cyrillic, then the
/// CJK face (only for text that holds Chinese, Japanese or Korean characters).
inline constexpr std::string_view broad_fallback_family = "Noto Serif";
inline constexpr std::string_view cjk_fallback_family = "Noto Serif CJK JP";

/// Han, kana, Hangul, Bopomofo and their punctuation, symbols and full-width forms.
bool is_cjk_character(char32_t c);
/// Whether the UTF-8 text holds a character that only the CJK faces set.
bool needs_cjk_faces(std::string_view text);

/// The code points a set of font files map to glyphs.
class FontCoverage {
public:
    /// Adds the character map of a TrueType or OpenType file or of every face of a collection; a file
    /// that is not a font adds nothing.
    void add_font_file(const std::filesystem::path& file);
    /// Adds every font file under `folder`, its subfolders included.
    void add_folder(const std::filesystem::path& folder);
    bool covers(char32_t c) const;
    /// The characters of the UTF-8 text that no face sets, each once in order of first use; spaces,
    /// controls and characters that print nothing are not asked for.
    std::vector<char32_t> uncovered(std::string_view text) const;

private:
    void add_range(char32_t first, char32_t last);
    void add_table(std::string_view font, std::size_t offset);
    std::vector<std::pair<char32_t, char32_t>> ranges_;  ///< sorted, merged, inclusive
};

/// The coverage of the faces in these folders, read once per folder list and kept for the process.
const FontCoverage& coverage_of(const std::vector<std::filesystem::path>& folders);

/// "U+0905 'अ', U+0628 'ب'" for at most `limit` characters, then "and N more".
std::string describe_characters(const std::vector<char32_t>& characters, std::size_t limit = 20);

}  // namespace pagora::exporting
