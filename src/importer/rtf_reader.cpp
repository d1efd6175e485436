/*
 * Extracts the text of an RTF file, keeping bold, italic and footnotes. Binary data is removed
 * from the raw bytes first; the rest is decoded to code points and walked once by RtfReader. The
 * reader keeps a stack of emphasis, one entry per open group, and two modes tied to a group's
 * depth: skipping a destination that holds no body text, and collecting a note. Notes wait in a
 * list until their paragraph ends. Malformed input is passed over, not reported, so the one
 * failure told is that of reading the file.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

#include "importer/document_readers.h"
#include "text/utf8_text.h"

using pagora::text::append_utf8;
using pagora::text::lossy_utf8;
using pagora::text::trim_unicode_white_space;

namespace pagora::importer {

using readers::append_utf8;
using readers::decode_utf8;
using readers::tidy_paragraphs;

namespace {

/// Windows-1252 for 0x80 to 0x9F; the five unassigned positions stay C1 controls.
constexpr char32_t windows_1252[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Groups that begin with one of these words are dropped whole. "footnote" takes effect only inside
// a note, since open_group turns an outer one into a note before it looks here.
constexpr std::string_view rtf_skipped_destinations[] = {
    "info",      "pict",      "field",       "object",     "header",      "footer",
    "fonttbl",   "headerl",   "headerr",     "footerl",    "footerr",     "fldinst",
    "rsidtbl",   "mmathPr",   "colortbl",    "footnote",   "listtext",    "pgdsctbl",
    "listtable", "generator", "datastore",   "themedata",  "datafield",   "stylesheet",
    "latentstyles", "listoverridetable", "colorschememapping"};

// The <cctype> functions are undefined for values beyond an unsigned char, and these are code
// points.
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is not a hexadecimal digit; hex_escape relies on the sign.
int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

/// Emphasis of the text being written, and the markup already open in the output.
struct Emphasis {
    bool bold = false;
    bool italic = false;
    bool operator==(const Emphasis&) const = default;
};

// Keeps the emphasis the source asks for apart from the markup really open in the output, and lets
// write reconcile the two just before a character needs it. Emphasis switched on and off with no
// text between therefore leaves no empty markup. An instance serves for one run, as its position
// and output are not reset.
class RtfReader {
public:
    explicit RtfReader(std::u32string source) : source_(std::move(source)) {}

    // Raw line ends carry no meaning in RTF and are dropped. Braces are tested before skipping_,
    // because the depth must be kept inside a skipped group too, or its end would not be found.
    std::string run() {
        while (position_ < source_.size()) {
            char32_t c = source_[position_];
            if (c == '\n' || c == '\r') {
                ++position_;
            } else if (c == '{') {
                open_group();
            } else if (c == '}') {
                close_group();
            } else if (skipping_) {
                ++position_;  // a backslash drops only itself
            } else if (c == '\\') {
                if (!backslash()) break;
            } else {
                write(c);
                ++position_;
            }
        }
        // The last paragraph may have no "\par" after it, so its markup and notes are finished
        // here.
        close_markup();
        write_notes();
        return tidy_paragraphs(out_);
    }

private:
    // Answers 0 past the end, so callers can look ahead without a bounds check; 0 equals none of
    // the characters they test for.
    char32_t at(std::size_t index) const { return index < source_.size() ? source_[index] : 0; }

    /// The letters of a control word that starts at `index`.
    std::string word_at(std::size_t index) const {
        std::string word;
        while (index < source_.size() && is_ascii_letter(source_[index])) word += static_cast<char>(source_[index++]);
        return word;
    }

    // Markup must be closed before in_note_ changes, or the closing tag would land in the other
    // buffer.
    std::string& target() { return in_note_ ? note_ : out_; }

    /// Writes a character of text, opening or closing markup so that it carries the group's emphasis;
    /// white space opens nothing, so a run's markup hugs its words.
    void write(char32_t c) {
        bool space = c == ' ' || c == '\t';
        if (!(emitted_ == current_)) {
            // True when the new emphasis adds nothing to what is open. A space after bold ends
            // therefore closes it first, giving "{{b}}a{{/b}} b", while a space before new bold is
            // written outside the markup.
            bool only_closing = (!current_.bold || emitted_.bold) && (!current_.italic || emitted_.italic);
            if (!space || only_closing) {
                // Everything is closed and reopened even if one flag changed, so tags nest
                // properly: going from bold to bold italic writes "{{/b}}{{b}}{{i}}".
                close_markup();
                if (current_.bold) target() += "{{b}}";
                if (current_.italic) target() += "{{i}}";
                emitted_ = current_;
            }
        }
        append_utf8(target(), c);
    }

    // For line breaks, which stay outside markup. The emphasis in force is untouched, so the next
    // write opens it again.
    void write_text(std::string_view text) {
        close_markup();
        target() += text;
    }

    void close_markup() {
        // Italic is opened last and so closes first. Only emitted_ is reset; current_ still says
        // what the source wants.
        if (emitted_.italic) target() += "{{/i}}";
        if (emitted_.bold) target() += "{{/b}}";
        emitted_ = {};
    }

    /// The notes cited since the last paragraph end, each in brackets.
    void write_notes() {
        // Writes to out_ directly, so it must run outside a note and with markup closed.
        for (const std::string& note : notes_) out_ += " [" + note + "]";
        notes_.clear();
    }

    // Within a note a break becomes a space, and the waiting notes stay put, because the paragraph
    // that cites them has not ended.
    void paragraph_break(std::string_view breaks) {
        close_markup();
        if (!in_note_) write_notes();
        target() += in_note_ ? std::string_view(" ") : breaks;
    }

    void open_group() {
        ++depth_;
        ++position_;
        // Pushed for skipped groups too, since close_group pops for every closing brace.
        formats_.push_back(current_);
        if (skipping_ || at(position_) != '\\') return;
        // In "{\*\word" the position is at the first backslash, so the word starts three
        // characters on; without the star it starts one on.
        bool starred = at(position_ + 1) == '*';
        std::string word = word_at(position_ + (starred ? 3 : 1));
        if (starred && at(position_ + 2) != '\\') word.clear();
        if ((word == "footnote") && !in_note_) {  // a footnote or endnote: kept as a note of its paragraph
            close_markup();
            in_note_ = true;
            note_depth_ = depth_;
            note_.clear();
            // The position stays before the control word. The main loop reads "\footnote" next,
            // finds no action for it and writes nothing.
            return;
        }
        bool skip = starred || std::find(std::begin(rtf_skipped_destinations), std::end(rtf_skipped_destinations),
                                         word) != std::end(rtf_skipped_destinations);
        if (skip) {
            // Reached only when not already skipping, so groups nested in a skipped one cannot
            // overwrite skip_depth_.
            skipping_ = true;
            skip_depth_ = depth_;
        }
    }

    void close_group() {
        if (skipping_ && depth_ == skip_depth_) skipping_ = false;
        if (in_note_ && depth_ == note_depth_) {
            // Has to come before in_note_ is cleared, so that the closing tags end up in the note.
            close_markup();
            in_note_ = false;
            std::string note;
            // A note is set in brackets within its paragraph, so its line breaks and tabs become
            // spaces. One that is blank after trimming is dropped.
            for (char c : note_) note += c == '\n' || c == '\t' ? ' ' : c;
            std::string_view trimmed = trim_unicode_white_space(note);
            if (!trimmed.empty()) notes_.emplace_back(trimmed);
        }
        --depth_;
        ++position_;
        // A stray closing brace finds the stack empty and leaves the emphasis alone. The depth may
        // then fall below zero, which does no harm, as it is only compared with depths recorded
        // the same way.
        if (!formats_.empty()) {
            current_ = formats_.back();
            formats_.pop_back();
        }
    }

    /// Reads what follows a backslash at `position_`; false when the backslash ends the text.
    bool backslash() {
        std::size_t next = position_ + 1;
        if (next >= source_.size()) return false;
        char32_t c = source_[next];
        if (c == '\\' || c == '{' || c == '}') {
            write(c);
            position_ = next + 1;
        } else if (c == '\'') {
            hex_escape(next + 1);
        } else {
            control_word(next);
        }
        return true;
    }

    void hex_escape(std::size_t digits) {
        // Fewer than two characters are left, so no digit pair can be read.
        if (digits + 2 > source_.size()) {
            position_ = digits;  // the "\'" is dropped
            return;
        }
        int high = hex_value(source_[digits]), low = hex_value(source_[digits + 1]);
        position_ = digits + 2;
        // The two characters have been consumed by now, so a bad pair vanishes from the text.
        if (high < 0 || low < 0) return;
        // "\'93" gives 0x93, entry 19 of the table, which is U+201C.
        auto byte = static_cast<char32_t>(high * 16 + low);
        if (byte == 0xA0) write(U' ');
        else if (byte >= 0x80 && byte <= 0x9F) write(windows_1252[byte - 0x80]);
        else write(byte);
    }

    void control_word(std::size_t start) {
        std::size_t index = start;
        std::string word = word_at(index);
        index += word.size();
        // Stays empty when the word has no number. That is why "\b" turns bold on, "\b0" turns it
        // off and "\b1" turns it on.
        std::string parameter;
        if (at(index) == '-' || is_digit(at(index))) {
            parameter += static_cast<char>(source_[index++]);
            while (index < source_.size() && is_digit(source_[index])) parameter += static_cast<char>(source_[index++]);
        }
        // One space after a control word belongs to the word; a second one is text.
        if (at(index) == ' ') ++index;
        position_ = index;
        if (word.empty()) return;  // the symbol after the backslash is read as text next
        if (word == "par" || word == "pard") paragraph_break("\n\n");
        else if (word == "line") write_text("\n");
        else if (word == "tab") write(U'\t');
        else if (word == "endash") write(0x2013);
        else if (word == "emdash") write(0x2014);
        else if (word == "lquote") write(0x2018);
        else if (word == "rquote") write(0x2019);
        else if (word == "ldblquote") write(0x201C);
        else if (word == "rdblquote") write(0x201D);
        else if (word == "bullet") write(0x2022);
        else if (word == "u") unicode_escape(parameter);
        else if (word == "uc") fallback_count(parameter);
        else if (word == "b") current_.bold = parameter != "0";
        else if (word == "i") current_.italic = parameter != "0";
        else if (word == "plain") current_ = {};
    }

    // Expects what control_word collects: an optional minus and digits. At most 12 characters
    // pass, so stoll can neither overflow nor throw.
    static std::optional<std::int64_t> number(const std::string& parameter) {
        if (parameter.empty() || parameter == "-" || parameter.size() > 12) return std::nullopt;
        return std::stoll(parameter);
    }

    void unicode_escape(const std::string& parameter) {
        std::optional<std::int64_t> value = number(parameter);
        if (!value || *value < INT32_MIN || *value > INT32_MAX) return;
        // RTF writes code units above 32767 as negative 16-bit numbers: -3913 becomes 61623,
        // U+F0B7.
        std::int64_t code = *value < 0 ? *value + 65536 : *value;
        // A surrogate or a value out of range writes nothing, yet its fallback characters are
        // still skipped below.
        if (code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            if (code == 0x2028 || code == 0x2029) write_text("\n");
            else if (code == 0xA0) write(U' ');
            else write(static_cast<char32_t>(code));
        }
        std::uint64_t skipped = 0;
        while (skipped < fallback_ && position_ < source_.size()) {
            char32_t c = source_[position_];
            if (c == '\n' || c == '\r') {  // ignored everywhere, so not a fallback character
                ++position_;
                continue;
            }
            // A brace ends the fallback early and is left for the main loop, so the groups stay
            // balanced.
            if (c == '{' || c == '}') break;
            if (c == '\\') {
                // A "\'hh" escape counts as one fallback character; any other backslash ends the
                // fallback and is read normally.
                if (at(position_ + 1) != '\'') break;
                position_ = std::min(position_ + 4, source_.size());
            } else {
                ++position_;
            }
            ++skipped;
        }
    }

    void fallback_count(const std::string& parameter) {
        std::optional<std::int64_t> value = number(parameter);
        // A missing, negative or too large number leaves the count as it was.
        if (value && *value >= 0 && *value <= UINT32_MAX) fallback_ = static_cast<std::uint64_t>(*value);
    }

    std::u32string source_;
    std::size_t position_ = 0;
    std::string out_;
    long depth_ = 0;
    bool skipping_ = false;
    long skip_depth_ = 0;
    std::uint64_t fallback_ = 1;
    // The emphasis the source asks for, and the markup open in target().
    Emphasis current_, emitted_;
    std::vector<Emphasis> formats_;  ///< the emphasis of each enclosing group
    bool in_note_ = false;
    long note_depth_ = 0;
    std::string note_;
    std::vector<std::string> notes_;  ///< notes cited in the paragraph being written
};

/// The source without the binary data of "\binN" control words (N bytes after the word and its
/// space), which is no text.
std::string without_binary_data(std::string_view bytes) {
    if (bytes.find("\\bin") == std::string_view::npos) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size();) {
        char c = bytes[index];
        if (c != '\\' || index + 1 >= bytes.size()) {
            out += c;
            ++index;
            continue;
        }
        // Copied as a pair, so the second backslash of an escaped one is not taken for the start
        // of "\bin".
        if (bytes[index + 1] == '\\' || bytes.substr(index + 1, 3) != "bin") {  // an escaped backslash or another word
            out.append(bytes.substr(index, 2));
            index += 2;
            continue;
        }
        std::size_t end = index + 4;
        std::uint64_t count = 0;
        bool digits = false;
        // Stopping once the count reaches 2^40 keeps it below about 1.1e13, so neither the
        // multiplication nor the later addition to end can overflow.
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9' && count < (1ull << 40)) {
            count = count * 10 + static_cast<std::uint64_t>(bytes[end++] - '0');
            digits = true;
        }
        if (end < bytes.size() && std::isalpha(static_cast<unsigned char>(bytes[end]))) {  // "\binary…": another word
            out.append(bytes.substr(index, end - index));
            index = end;
            continue;
        }
        if (end < bytes.size() && bytes[end] == ' ') ++end;
        // For "\bin3 abcd" at index 0, end is 6 after the space, so reading goes on at 9 with "d".
        // A count past the end of the file is cut to its size, and without digits only the word is
        // dropped.
        index = digits ? std::min<std::uint64_t>(bytes.size(), end + count) : end;
    }
    return out;
}

}  // namespace

DocumentText readers::read_rtf(const std::string& path) {
    std::string bytes, error;
    if (!read_manuscript_bytes(path, limits::rtf_bytes, bytes, error)) return {{}, "Failed to read RTF file: " + error};
    return {rtf_text(bytes), {}};
}

std::string rtf_text(std::string_view bytes) {
    // Binary data goes first because its length counts raw bytes, which replacing invalid UTF-8
    // could change. Decoding to code points then makes one index one character, as the fallback
    // count needs.
    return RtfReader(decode_utf8(lossy_utf8(without_binary_data(bytes)))).run();
}

}  // namespace pagora::importer
