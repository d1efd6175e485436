/*
 * Works out which fallback scripts a UTF-8 text needs and which of its characters no font in a set
 * of folders can set. coverage_of builds one FontCoverage per folder list: add_folder gathers the
 * files, add_font_file reads each, and add_table turns a face's character map into code point
 * ranges. uncovered then walks a text and asks covers about its characters, and
 * describe_characters words the result. covers searches by halves, so the ranges must be sorted
 * and merged before a lookup. The script tests need no font, only the code point.
 */
#include "export/font_coverage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pagora::exporting {

namespace fs = std::filesystem;

bool is_cjk_character(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) ||    // Hangul Jamo
           (c >= 0x2E80 && c <= 0x2FDF) ||    // CJK radicals, Kangxi radicals
           (c >= 0x2FF0 && c <= 0x303F) ||    // ideographic description, CJK symbols and punctuation
           (c >= 0x3040 && c <= 0x33FF) ||    // kana, Bopomofo, Hangul compatibility, Kanbun, enclosed, compatibility
           (c >= 0x3400 && c <= 0x4DBF) ||    // extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||    // unified ideographs
           (c >= 0xA960 && c <= 0xA97F) ||    // Hangul Jamo extended A
           (c >= 0xAC00 && c <= 0xD7FF) ||    // Hangul syllables, Jamo extended B
           (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||    // compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) ||    // half-width and full-width forms
           (c >= 0x1F200 && c <= 0x1F2FF) ||  // enclosed ideographic supplement
           (c >= 0x20000 && c <= 0x3FFFF);    // supplementary ideographic planes
}

bool is_arabic_character(char32_t c) {
    // The last range stops at 0xFEFE because U+FEFF, the byte order mark, is no Arabic letter.
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE);
}

bool is_hebrew_character(char32_t c) { return (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F); }

bool is_devanagari_character(char32_t c) { return (c >= 0x0900 && c <= 0x097F) || (c >= 0xA8E0 && c <= 0xA8FF); }

bool is_thai_character(char32_t c) { return c >= 0x0E00 && c <= 0x0E7F; }

bool is_emoji_character(char32_t c) {
    // Plain digits carry Unicode's Emoji property but not Emoji_Presentation, so they do not count
    // here. The 0x2190 bound keeps out text signs such as U+00A9 and U+2122, which are
    // pictographic by property too.
    UChar32 u = static_cast<UChar32>(c);
    // Pictographs shown as text by default (a heart, a sun) too: the text faces come first in the list,
    // the emoji face sets those they lack.
    return u_hasBinaryProperty(u, UCHAR_EMOJI_PRESENTATION) || u_hasBinaryProperty(u, UCHAR_REGIONAL_INDICATOR) ||
           (c >= 0x2190 && u_hasBinaryProperty(u, UCHAR_EXTENDED_PICTOGRAPHIC)) || c == 0xFE0F || c == 0x20E3 ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

namespace {

template <class F>
void for_each_code_point(std::string_view text, F&& visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        // U8_NEXT moves the index on and gives a negative value for an ill-formed sequence, which
        // is dropped.
        if (c >= 0) visit(static_cast<char32_t>(c));
    }
}

std::uint16_t u16(std::string_view data, std::size_t at) {
    // A read past the end gives 0, which the callers take as no table, no entries or no glyph, so
    // a truncated file needs no further checks for it.
    if (at + 2 > data.size()) return 0;
    // Font numbers are big-endian: bytes 01 02 give 0x0102. The casts keep bytes from 0x80 up from
    // turning negative.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(data[at]) << 8) | static_cast<unsigned char>(data[at + 1]));
}

std::uint32_t u32(std::string_view data, std::size_t at) {
    if (at + 4 > data.size()) return 0;
    return (static_cast<std::uint32_t>(u16(data, at)) << 16) | u16(data, at + 2);
}

/// Characters that need no glyph of their own: spaces, controls, format and default-ignorable ones. A
/// private-use character needs one like any other.
bool prints_nothing(char32_t c) {
    if (c < 0x20 || c == 0x7F) return true;
    UChar32 u = static_cast<UChar32>(c);
    // Covers joiners and variation selectors such as U+200D and U+FE0F, which act on their
    // neighbours and would otherwise be reported as missing.
    if (u_hasBinaryProperty(u, UCHAR_WHITE_SPACE) || u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    std::int8_t category = u_charType(u);
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR || category == U_SURROGATE ||
           category == U_UNASSIGNED;
}

}  // namespace

// Gives one bit per entry of fallback_scripts: a text whose only such character is U+05D0 yields
// 4, bit 2 for Hebrew.
ScriptSet scripts_needed(std::string_view text) {
    ScriptSet found = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        // Markup and most book text are ASCII; Latin, Greek and Cyrillic letters take two bytes.
        if (bytes[index] < 0xD6) {
            // Lead bytes below 0xD6 encode code points up to U+057F, under the first script range
            // at U+0590, so stepping over them undecoded loses no script.
            index += bytes[index] < 0x80 ? 1 : 2;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        // Drops the rest of the 0xD6 block below Hebrew, and also the negative value of an
        // ill-formed sequence.
        if (c < 0x0590) continue;
        // The loop goes on after a match because the ranges overlap: U+1F21A is both an enclosed
        // ideograph and an emoji, so it sets bits 0 and 5.
        for (std::size_t script = 0; script < fallback_scripts.size(); ++script) {
            if (fallback_scripts[script].holds(static_cast<char32_t>(c))) found |= ScriptSet{1} << script;
        }
    }
    return found;
}

// cjk_script is bit 0, so the CJK entry has to stay first in fallback_scripts.
bool needs_cjk_faces(std::string_view text) { return (scripts_needed(text) & cjk_script) != 0; }

void FontCoverage::add_range(char32_t first, char32_t last) { ranges_.emplace_back(first, last); }

// Finds the face's cmap through the table directory at offset, then adds ranges from its Unicode
// subtables. Formats other than 4 and 12 add nothing, and duplicates between subtables are left
// for add_font_file to merge.
void FontCoverage::add_table(std::string_view font, std::size_t offset) {
    std::uint16_t tables = u16(font, offset + 4);
    std::size_t cmap = 0;
    for (std::uint16_t index = 0; index < tables; ++index) {
        std::size_t record = offset + 12 + std::size_t{16} * index;
        // substr throws when it starts past the end, so the position is clamped and a cut-off
        // directory compares as an empty tag.
        if (font.substr(std::min(record, font.size()), 4) == "cmap") {
            // Table offsets count from the start of the file, not of the face, so offset is not
            // added, even within a collection.
            cmap = u32(font, record + 8);
            break;
        }
    }
    if (cmap == 0 || cmap >= font.size()) return;
    std::uint16_t subtables = u16(font, cmap + 2);
    for (std::uint16_t index = 0; index < subtables; ++index) {
        std::size_t record = cmap + 4 + std::size_t{8} * index;
        std::uint16_t platform = u16(font, record);
        std::uint16_t encoding = u16(font, record + 2);
        // Unicode maps only: the Unicode platform, or Windows BMP (1) and full repertoire (10).
        if (!(platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))) continue;
        std::size_t table = cmap + u32(font, record + 4);
        std::uint16_t format = u16(font, table);
        if (format == 12) {
            std::uint32_t groups = u32(font, table + 12);
            for (std::uint32_t group = 0; group < groups; ++group) {
                std::size_t at = table + 16 + std::size_t{12} * group;
                // Ends the loop at the end of the file, however large a group count the header
                // claims.
                if (at + 12 > font.size()) break;
                std::uint32_t first = u32(font, at);
                std::uint32_t last = u32(font, at + 4);
                // Reversed groups and those beyond the last Unicode code point are dropped, which
                // also keeps the merge's plus one from overflowing.
                if (first <= last && last <= 0x10FFFF) add_range(first, last);
            }
        } else if (format == 4) {
            std::size_t segments = u16(font, table + 6) / 2;
            std::size_t ends = table + 14;
            // Two bytes of padding stand between the end codes and the start codes. With 3
            // segments, starts lies 8 bytes after ends.
            std::size_t starts = ends + 2 * segments + 2;
            std::size_t deltas = starts + 2 * segments;
            std::size_t range_offsets = deltas + 2 * segments;
            if (range_offsets + 2 * segments > font.size()) continue;
            for (std::size_t segment = 0; segment < segments; ++segment) {
                std::uint32_t first = u16(font, starts + 2 * segment);
                std::uint32_t last = u16(font, ends + 2 * segment);
                std::uint16_t delta = u16(font, deltas + 2 * segment);
                std::size_t range_offset_at = range_offsets + 2 * segment;
                std::uint16_t range_offset = u16(font, range_offset_at);
                // A segment that starts at 0xFFFF is the format's closing marker and maps no
                // character.
                if (first > last || first == 0xFFFF) continue;
                // Runs of characters whose glyph is not the missing-glyph box.
                std::optional<std::uint32_t> run_start;
                // c is wider than 16 bits so that the loop can end when last is 0xFFFF.
                for (std::uint32_t c = first; c <= last; ++c) {
                    std::uint16_t glyph = 0;
                    if (range_offset == 0) {
                        // The sum wraps at 16 bits, which is how a delta lowers a number: 0x41
                        // plus 0xFFC2 gives glyph 3.
                        glyph = static_cast<std::uint16_t>(c + delta);
                    } else {
                        // The offset counts bytes from its own position in the table. With an
                        // offset of 4 and c two past first, the glyph is read 8 bytes after that
                        // position.
                        glyph = u16(font, range_offset_at + range_offset + 2 * (c - first));
                        // A stored 0 means no glyph and must stay 0, so the delta is added to
                        // other values only.
                        if (glyph != 0) glyph = static_cast<std::uint16_t>(glyph + delta);
                    }
                    if (glyph != 0 && !run_start) run_start = c;
                    // A gap closes the run: glyphs 5, 6, 0, 7 for 0x41 to 0x44 give the ranges
                    // 0x41 to 0x42 and 0x44 to 0x44.
                    if (glyph == 0 && run_start) {
                        add_range(*run_start, c - 1);
                        run_start.reset();
                    }
                }
                if (run_start) add_range(*run_start, last);
            }
        }
    }
}

void FontCoverage::add_font_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = std::move(bytes).str();
    std::string_view font(data);
    if (font.substr(0, 4) == "ttcf") {
        // The header's face count is capped, so a damaged collection cannot keep the loop going
        // for long.
        std::uint32_t faces = std::min<std::uint32_t>(u32(font, 8), 256);
        for (std::uint32_t face = 0; face < faces; ++face) add_table(font, u32(font, 12 + std::size_t{4} * face));
    } else if (font.substr(0, 4) == std::string_view("\0\1\0\0", 4) || font.substr(0, 4) == "OTTO" ||
               font.substr(0, 4) == "true") {
        add_table(font, 0);
    }
    // Merging needs the ranges in order of their first code point, and earlier files' ranges take
    // part again.
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<char32_t, char32_t>> merged;
    for (const auto& range : ranges_) {
        // The plus one joins neighbours as well as overlaps: 0x41 to 0x5A and 0x5B to 0x60 become
        // 0x41 to 0x60.
        if (!merged.empty() && range.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    ranges_ = std::move(merged);
}

void FontCoverage::add_folder(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> files;
    // With the error code a missing folder adds nothing instead of throwing, and a failure midway
    // keeps the files found so far.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension == ".ttf" || extension == ".otf" || extension == ".ttc" || extension == ".otc") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) add_font_file(file);
}

// Only the last range that starts at or before c can hold it. With 0x20 to 0x7E and 0xA0 to 0xFF,
// 0x90 falls to the first range and fails on its end.
bool FontCoverage::covers(char32_t c) const {
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                                  [](char32_t value, const auto& range) { return value < range.first; });
    return after != ranges_.begin() && c <= std::prev(after)->second;
}

std::vector<char32_t> FontCoverage::uncovered(std::string_view text) const {
    std::vector<char32_t> out;
    std::set<char32_t> seen;
    for_each_code_point(text, [&](char32_t c) {
        // ASCII from 0x20 to 0x7E goes straight to the ranges, without the ICU property lookups.
        if (c < 0x80 && c >= 0x20 && c != 0x7F) {
            if (covers(c)) return;
        } else if (prints_nothing(c) || covers(c)) {
            return;
        }
        // The set tells repeats, while the vector keeps the order of first use.
        if (seen.insert(c).second) out.push_back(c);
    });
    return out;
}

const FontCoverage& coverage_of(const std::vector<fs::path>& folders) {
    static std::mutex mutex;
    static std::map<std::vector<fs::path>, FontCoverage> known;
    // Held while the fonts are read, so a second caller with the same list waits instead of
    // reading them again.
    std::lock_guard lock(mutex);
    auto found = known.find(folders);
    if (found != known.end()) return found->second;
    FontCoverage coverage;
    for (const fs::path& folder : folders) coverage.add_folder(folder);
    // Map entries stay in place when others are added and none is erased here, so the reference
    // holds after the lock is released.
    return known.emplace(folders, std::move(coverage)).first->second;
}

std::string describe_characters(const std::vector<char32_t>& characters, std::size_t limit) {
    std::string out;
    std::size_t shown = std::min(limit, characters.size());
    for (std::size_t index = 0; index < shown; ++index) {
        if (index > 0) out += ", ";
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X '", static_cast<unsigned>(characters[index]));
        out += code;
        char buffer[4];
        std::int32_t length = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(characters[index]), error);
        // A surrogate or out-of-range value cannot be encoded and leaves the quotes empty. The
        // buffer has no closing zero, hence the explicit length.
        if (!error) out.append(buffer, static_cast<std::size_t>(length));
        out += '\'';
    }
    // With 25 characters and a limit of 20 this adds "and 5 more".
    if (characters.size() > shown) out += " and " + std::to_string(characters.size() - shown) + " more";
    return out;
}

}  // namespace pagora::exporting
