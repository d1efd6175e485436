/// The characters the export's typefaces can set: the fallback families after the chosen one, the
/// scripts that need faces of their own, and the union of the faces' character maps.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::exporting {

/// Set after the chosen family: a face with wide Latin, Greek and Cyrillic, then the script faces of
/// `fallback_scripts` in their order, each only for text that holds characters of its script.
inline constexpr std::string_view broad_fallback_family = "Noto Serif";
inline constexpr std::string_view cjk_fallback_family = "Noto Serif CJK JP";

/// A script whose characters the text faces lack, with the family and the font folder (beside the
/// export fonts) that set it.
struct FallbackScript {
    std::string_view family;
    std::string_view folder;
    bool (*holds)(char32_t);
};

/// Han, kana, Hangul, Bopomofo and their punctuation, symbols and full-width forms.
bool is_cjk_character(char32_t c);
bool is_arabic_character(char32_t c);
bool is_hebrew_character(char32_t c);
bool is_devanagari_character(char32_t c);
bool is_thai_character(char32_t c);
/// Pictographs that are drawn as emoji by default, and the parts of flags and keycaps.
bool is_emoji_character(char32_t c);

inline constexpr std::array<FallbackScript, 6> fallback_scripts{{
    {cjk_fallback_family, "export-cjk", is_cjk_character},
    {"Noto Naskh Arabic", "export-arabic", is_arabic_character},
    {"Noto Serif Hebrew", "export-hebrew", is_hebrew_character},
    {"Noto Serif Devanagari", "export-devanagari", is_devanagari_character},
    {"Noto Serif Thai", "export-thai", is_thai_character},
    {"Noto Color Emoji", "export-emoji", is_emoji_character},
}};

/// A set of `fallback_scripts`, bit i for entry i.
using ScriptSet = unsigned;
inline constexpr ScriptSet cjk_script = 1;

/// The fallback scripts whose characters the UTF-8 text holds.
ScriptSet scripts_needed(std::string_view text);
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
