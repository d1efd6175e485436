#include "workspace/manuscript_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <unicode/ucasemap.h>

#include "base/app_error.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "files/file_ops.h"
#include "ipc/command.h"
#include "json/record.h"
#include "text/utf8_text.h"
#include "workspace/html_text.h"
#include "workspace/manuscript_paths.h"

using pagora::db::open_existing_project_database_to_read;
using pagora::db::project_dir;
using pagora::text::is_valid_utf8;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::workspace {

namespace fs = std::filesystem;

const json::Record<ManuscriptSearchHit>& json_record(const ManuscriptSearchHit*) {
    static const json::Record<ManuscriptSearchHit> record{"ManuscriptSearchHit", {
        json::field("scene_id", &ManuscriptSearchHit::scene_id),
        json::field("chapter_id", &ManuscriptSearchHit::chapter_id),
        json::field("manuscript_path", &ManuscriptSearchHit::manuscript_path),
        json::field("snippet", &ManuscriptSearchHit::snippet),
    }};
    return record;
}

namespace {

constexpr std::size_t snippet_context = 80;
constexpr std::string_view ellipsis = "\u2026";

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

/// The prose of a scene file, or nothing when it is not a regular file (a link is not followed), cannot
/// be read, is not UTF-8 or is empty. One path look-up: the file is opened, then looked at.
std::optional<std::string> readable_prose(const fs::path& root, const std::string& manuscript_path) {
    auto full = resolve_manuscript_path(root, manuscript_path);
    if (!full) return std::nullopt;
    // Not blocking: a pipe under the scene's name must not hold the search.
    int descriptor = ::open(full->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Read to the end, whatever the size said: the file may grow while it is read.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) text.resize(text.size() * 2);
        ssize_t got = ::read(descriptor, text.data() + length, text.size() - length);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    text.resize(length);
    if (text.empty() || !is_valid_utf8(text)) return std::nullopt;
    return text;
}

/// Lower-cased a piece at a time: ends a piece at white space (where no case rule looks across) or
/// else at a character boundary.
constexpr std::size_t lowering_piece = 1 << 16;

std::size_t piece_end(std::string_view text, std::size_t start) {
    if (text.size() - start <= lowering_piece) return text.size();
    std::size_t end = start + lowering_piece;
    for (std::size_t at = end; at > start + lowering_piece / 2; --at) {
        char byte = text[at - 1];
        if (byte == ' ' || byte == '\n' || byte == '\t' || byte == '\r') return at;
    }
    while (end > start + 1 && is_continuation_byte(text[end])) --end;
    return end;
}

/// The offset in lower_case(text) of the first occurrence of `needle` (already lower-cased), found
/// without holding the whole lower-cased text: memory stays near the size of `text` itself.
std::size_t find_lowered(std::string_view text, std::string_view needle) {
    if (text.size() <= lowering_piece) return lower_case(text).find(needle);
    std::string window;        // the tail of the previous piece, then the current piece, lower-cased
    std::size_t window_at = 0;  // offset of window[0] in the lower-cased text
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = piece_end(text, start);
        std::string lowered = lower_case(text.substr(start, end - start));
        window += lowered;
        std::size_t found = window.find(needle);
        if (found != std::string::npos) return window_at + found;
        std::size_t keep = std::min(window.size(), needle.size() > 0 ? needle.size() - 1 : 0);
        window_at += window.size() - keep;
        window.erase(0, window.size() - keep);
        start = end;
    }
    return std::string::npos;
}

/// False only where lower_case(text) surely holds no `needle` (lower-cased, all ASCII): no character but the
/// ASCII letters, "İ" (U+0130) and the Kelvin sign (U+212A) lower-cases into ASCII, so a text without those two
/// holds the needle lowered exactly where an ASCII search that ignores case finds it. Saves lowering a text
/// that cannot match; a possible match is still found by find_lowered.
bool may_hold_lowered(std::string_view text, std::string_view needle) {
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (needle.empty() || !std::all_of(needle.begin(), needle.end(), ascii)) return true;
    if (text.find("\xC4\xB0") != std::string_view::npos || text.find("\xE2\x84\xAA") != std::string_view::npos) {
        return true;
    }
    const auto lowered = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    const char first = needle.front();
    const char upper_first = first >= 'a' && first <= 'z' ? static_cast<char>(first - ('a' - 'A')) : first;
    for (char candidate : {first, upper_first}) {
        std::size_t at = 0;
        while ((at = text.find(candidate, at)) != std::string_view::npos) {
            if (text.size() - at < needle.size()) break;
            std::size_t index = 1;
            while (index < needle.size() && lowered(text[at + index]) == needle[index]) ++index;
            if (index == needle.size()) return true;
            ++at;
        }
        if (upper_first == first) break;
    }
    return false;
}

}  // namespace

namespace {

/// The full lower-case mapping of the root locale, straight on UTF-8 (as to_lower_unicode maps).
void append_lowered(std::string& out, std::string_view word) {
    static const UCaseMap* const root = [] {
        UErrorCode status = U_ZERO_ERROR;
        return ucasemap_open("", 0, &status);
    }();
    const std::size_t at = out.size();
    // Lower-casing grows a text by at most three times (one byte to three).
    out.resize(at + word.size() * 3);
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = root ? ucasemap_utf8ToLower(root, out.data() + at, static_cast<int32_t>(out.size() - at),
                                                  word.data(), static_cast<int32_t>(word.size()), &status)
                           : -1;
    if (written < 0 || U_FAILURE(status)) {
        out.resize(at);
        out += to_lower_unicode(word);
        return;
    }
    out.resize(at + static_cast<std::size_t>(written));
}

}  // namespace

namespace {

bool is_space(char byte) { return byte == ' ' || byte == '\n' || byte == '\t' || byte == '\r'; }

/// Where the run of ASCII from `from` ends, eight bytes at a time.
std::size_t ascii_end(std::string_view text, std::size_t from) {
    while (from + 8 <= text.size()) {
        std::uint64_t block;
        std::memcpy(&block, text.data() + from, 8);
        if (block & 0x8080808080808080u) break;
        from += 8;
    }
    while (from < text.size() && static_cast<unsigned char>(text[from]) < 0x80) ++from;
    return from;
}

/// Appends ASCII text lower-cased, eight bytes at a time: a byte from 'A' to 'Z' gains 0x20.
void append_ascii_lowered(std::string& out, std::string_view ascii) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const std::size_t at = out.size();
    out.resize(at + ascii.size());
    char* to = out.data() + at;
    std::size_t index = 0;
    for (; index + 8 <= ascii.size(); index += 8) {
        std::uint64_t block;
        std::memcpy(&block, ascii.data() + index, 8);
        // No byte is above 0x7F, so no sum carries into the next byte.
        std::uint64_t from_a = block + (0x80 - 'A') * ones;  // high bit: at least 'A'
        std::uint64_t past_z = block + (0x7F - 'Z') * ones;  // high bit: above 'Z'
        block |= ((from_a & ~past_z) & (0x80 * ones)) >> 2;
        std::memcpy(to + index, &block, 8);
    }
    for (; index < ascii.size(); ++index) {
        char byte = ascii[index];
        to[index] = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : byte;
    }
}

/// Whether a word's only characters beyond ASCII are general punctuation (U+2000 to U+203F: dashes,
/// quotation marks, the ellipsis), which has no case mapping, so the word lowers as its ASCII does.
bool ascii_but_punctuation(std::string_view word) {
    for (std::size_t index = 0; index < word.size();) {
        auto byte = static_cast<unsigned char>(word[index]);
        if (byte < 0x80) {
            ++index;
        } else if (byte == 0xE2 && index + 2 < word.size() && static_cast<unsigned char>(word[index + 1]) == 0x80 &&
                   (static_cast<unsigned char>(word[index + 2]) & 0xC0) == 0x80) {
            index += 3;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

/// ASCII words lower-case by table; a word with other characters goes whole to the Unicode mapping,
/// unless those are all punctuation without case. Words end at white space, across which no case rule
/// looks (a final sigma looks only within its word).
std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t wide = ascii_end(text, position);
        // The word that holds the first other character starts after the white space before it.
        std::size_t word_start = wide;
        while (word_start < text.size() && word_start > position && !is_space(text[word_start - 1])) --word_start;
        append_ascii_lowered(out, text.substr(position, word_start - position));
        if (wide == text.size()) break;
        std::size_t word_end = wide;
        while (word_end < text.size() && !is_space(text[word_end])) ++word_end;
        std::string_view word = text.substr(word_start, word_end - word_start);
        if (ascii_but_punctuation(word)) {
            const std::size_t at = out.size();
            out += word;
            for (auto byte = out.begin() + static_cast<std::ptrdiff_t>(at); byte != out.end(); ++byte) {
                if (*byte >= 'A' && *byte <= 'Z') *byte = static_cast<char>(*byte + ('a' - 'A'));
            }
        } else {
            append_lowered(out, word);
        }
        position = word_end;
    }
    return out;
}

std::string cut_snippet(std::string_view stripped, std::size_t match, std::size_t needle_length) {
    const std::size_t length = stripped.size();
    std::size_t start = match > snippet_context ? match - snippet_context : 0;
    start = std::min(start, length);
    while (start > 0 && start < length && is_continuation_byte(stripped[start])) --start;
    std::size_t end = std::min(match + needle_length + snippet_context, length);
    while (end < length && is_continuation_byte(stripped[end])) ++end;
    std::string snippet;
    if (start > 0) snippet += ellipsis;
    snippet += stripped.substr(start, end - start);
    if (end < length) snippet += ellipsis;
    return snippet;
}

namespace {

struct SceneFile {
    std::string id;
    std::string chapter_id;
    std::string manuscript_path;
};

/// The scenes in the order of `list_scenes`, with only what a search reads.
std::vector<SceneFile> scene_files(SQLite::Database& conn) {
    return db::query_list(conn,
                          "SELECT id, chapter_id, manuscript_path FROM scenes WHERE deleted_at IS NULL "
                          "ORDER BY chapter_id, sort_order",
                          [](const db::Row& row) { return SceneFile{row.text(0), row.text(1), row.text(2)}; });
}

}  // namespace

std::vector<ManuscriptSearchHit> search_manuscripts(const std::string& project_id, const std::string& query) {
    const std::string needle = lower_case(query);
    if (trim_unicode_white_space(needle).empty()) return {};
    fs::path root = project_dir(project_id);
    SQLite::Database conn = open_existing_project_database_to_read(project_id);
    std::vector<ManuscriptSearchHit> hits;
    for (const SceneFile& scene : scene_files(conn)) {
        std::optional<std::string> prose = readable_prose(root, scene.manuscript_path);
        if (!prose) continue;
        // One copy of the scene at a time: prose without tags is its own stripped text.
        bool tagged = prose->find('<') != std::string::npos || prose->find('>') != std::string::npos;
        std::string stripped = tagged ? strip_html_tags(*prose) : std::move(*prose);
        prose.reset();
        std::size_t match = may_hold_lowered(stripped, needle) ? find_lowered(stripped, needle) : std::string::npos;
        if (match != std::string::npos) {
            hits.push_back({scene.id, scene.chapter_id, scene.manuscript_path,
                            cut_snippet(stripped, match, needle.size())});
        }
        if (hits.size() >= max_search_hits) break;
    }
    return hits;
}

void register_search_commands(ipc::Registry& registry) {
    registry.add(ipc::command("search_manuscripts", ipc::RunMode::within_call, {"projectId", "query"},
                              [](const std::string& project, const std::string& query) {
                                  return search_manuscripts(project, query);
                              }));
}

}  // namespace pagora::workspace
