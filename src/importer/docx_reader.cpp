/*
 * Turns a DOCX package into plain text with heading marks, bold and italic markup and notes in
 * brackets. read_docx() loads the file, opens it as a zip in memory and pulls out the parts;
 * styles and notes are gathered into tables first, because the walker looks them up while it goes
 * through the body. DocxWalker keeps a stack of open paragraphs and flags for the elements it is
 * inside, and appends each finished paragraph to one document string. Failure to read the body
 * ends the import, while the other parts are optional.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <zip.h>

#include "files/zip_library.h"
#include "importer/document_readers.h"
#include "importer/xml_pull.h"
#include "project/archive.h"
#include "text/utf8_text.h"

using pagora::text::is_valid_utf8;
using pagora::text::to_lower_unicode;

namespace pagora::importer {

using readers::tidy_paragraphs;
using readers::trim;

namespace {

using Event = XmlPullReader::Event;

/// Bold and italic as a style or a run's properties set them; unset leaves the value it inherits.
struct RunFormat {
    std::optional<bool> bold, italic;

    // This format wins wherever it is set and `base` fills the gaps: bold unset and italic false
    // over bold true and italic true gives bold true, italic false.
    RunFormat over(const RunFormat& base) const { return {bold ? bold : base.bold, italic ? italic : base.italic}; }
};

/// A toggle property's value: on unless its "val" says 0, false or off.
bool toggle_value(const XmlPullReader& reader) {
    std::optional<std::string_view> value = reader.attribute("val");
    return !value || !(*value == "0" || *value == "false" || *value == "off");
}

/// The heading level that a paragraph style's "val" names: title 1, heading1 to heading3.
int style_level(const XmlPullReader& reader) {
    std::optional<std::string_view> raw = reader.attribute("val");
    if (!raw) return 0;
    std::optional<std::string> value = unescape_xml(*raw);
    if (!value) return 0;
    std::string lower = to_lower_unicode(*value);
    if (lower == "title") return 1;
    if (!lower.starts_with("heading")) return 0;
    // Trimming accepts both "heading2" and "heading 2". The whole rest must match, so "heading10"
    // leaves "10" and gives 0, as does "heading4"; level 0 means ordinary text.
    std::string_view rest = trim(std::string_view(lower).substr(7));
    return rest == "1" ? 1 : rest == "2" ? 2 : rest == "3" ? 3 : 0;
}

// A missing attribute and one that cannot be unescaped both come back empty, so callers treat them
// alike.
std::string attribute_text(const XmlPullReader& reader, std::string_view name) {
    std::optional<std::string_view> raw = reader.attribute(name);
    if (!raw) return {};
    std::optional<std::string> value = unescape_xml(*raw);
    return value ? *value : std::string();
}

/// The bold and italic that each style of styles.xml sets, its "based on" chain followed.
class StyleTable {
public:
    // Collects what each style sets itself, without following its base, since a style may be based
    // on one that comes later. `id` is non-empty only inside a style element with an id, which
    // keeps default run properties outside the styles out of the table. The reader's error is not
    // consulted: entries gathered before a broken spot stay in use.
    void read(std::string_view xml) {
        XmlPullReader reader(xml);
        std::string id;
        bool in_run_properties = false;
        for (Event event; (event = reader.next()) != Event::done;) {
            std::string_view name = local_name(reader.name());
            if (event == Event::start && name == "style") {
                id = attribute_text(reader, "styleId");
            } else if (event == Event::end && name == "style") {
                id.clear();
            } else if (name == "rPr" && !id.empty()) {
                in_run_properties = event == Event::start;
            } else if (event == Event::empty && !id.empty()) {
                if (name == "basedOn") based_on_[id] = attribute_text(reader, "val");
                else if (in_run_properties && name == "b") own_[id].bold = toggle_value(reader);
                else if (in_run_properties && name == "i") own_[id].italic = toggle_value(reader);
            }
        }
    }

    // Walks from the style towards its bases. Values found earlier win, so a style that sets
    // italic false keeps it even if its base sets true, and still inherits the base's bold. An
    // unknown or empty id gives a format with nothing set.
    RunFormat format(const std::string& id) const {
        RunFormat format;
        std::string current = id;
        for (int step = 0; step < 32 && !current.empty(); ++step) {  // a cycle of "based on" ends here
            if (auto own = own_.find(current); own != own_.end()) format = format.over(own->second);
            auto base = based_on_.find(current);
            current = base == based_on_.end() ? std::string() : base->second;
        }
        return format;
    }

private:
    std::map<std::string, RunFormat> own_;
    std::map<std::string, std::string> based_on_;
};

/// The notes of footnotes.xml or endnotes.xml by id, each its paragraphs' text joined by spaces.
void read_notes(std::string_view xml, std::map<std::string, std::string>& notes, std::string_view prefix) {
    XmlPullReader reader(xml);
    std::string id, text;
    bool in_note = false, in_text = false;
    for (Event event; (event = reader.next()) != Event::done;) {
        std::string_view name = local_name(reader.name());
        if (event == Event::start && (name == "footnote" || name == "endnote")) {
            std::string type = attribute_text(reader, "type");
            // Separator notes carry a type of their own and hold no author text; only notes
            // without a type or with "normal" are kept.
            in_note = type.empty() || type == "normal";
            // Footnotes and endnotes share one map and may use the same numbers. The prefix keeps
            // them apart, as "f2" and "e2", and must match the one that DocxWalker::empty() builds
            // for a citation.
            id = std::string(prefix) + attribute_text(reader, "id");
            text.clear();
        } else if (event == Event::end && (name == "footnote" || name == "endnote")) {
            std::string_view trimmed = trim(text);
            if (in_note && !trimmed.empty()) notes[id] = std::string(trimmed);
            in_note = false;
        } else if (!in_note) {
            continue;
        } else if (name == "t" && event != Event::empty) {
            in_text = event == Event::start;
        } else if (event == Event::end && name == "p") {
            // Paragraph ends, tabs and breaks become spaces because the note is later written
            // inside brackets within a paragraph. A space left at the end is trimmed before the
            // note is stored.
            text += ' ';
        } else if (event == Event::empty && (name == "tab" || name == "br")) {
            text += ' ';
        } else if (event == Event::text && in_text) {
            if (std::optional<std::string> decoded = unescape_xml(reader.text())) text += *decoded;
        }
    }
}

/// Walks document.xml in document order. Paragraphs nest (a text box inside a paragraph): the outer
/// paragraph's text so far is written before the inner one and the rest after it, so each text
/// comes out once. Bold and italic runs carry "{{b}}"/"{{i}}" markup; a cited note follows its
/// paragraph in brackets.
class DocxWalker {
public:
    // Both tables are held by reference, and paragraphs keep pointers to the notes in the map, so
    // the tables must outlive the walker and stay unchanged during run().
    DocxWalker(const StyleTable& styles, const std::map<std::string, std::string>& notes)
        : styles_(styles), notes_(notes) {}

    DocumentText run(std::string_view xml) {
        XmlPullReader reader(xml);
        std::size_t skip_below = 0;  // the depth of a skipped fallback, 0 when none
        for (Event event; (event = reader.next()) != Event::done;) {
            if (skip_below != 0) {
                // Elements nested in the fallback end at its depth or deeper; only its own end tag
                // brings the depth below the stored value. That end event is swallowed too, so
                // end() sees nothing of the fallback.
                if (event == Event::end && reader.depth() < skip_below) skip_below = 0;
                continue;
            }
            std::string_view name = local_name(reader.name());
            switch (event) {
                case Event::start:
                    // The fallback of an alternate content repeats its choice (a text box as drawing and as VML).
                    if (name == "Fallback") {
                        skip_below = reader.depth();
                        break;
                    }
                    start(name, reader);
                    break;
                case Event::empty: empty(name, reader); break;
                case Event::end: end(name); break;
                case Event::text: text(reader.text()); break;
                case Event::done: break;
            }
        }
        // A parse error takes precedence and discards the text gathered so far, so a damaged body
        // is not imported in part.
        if (!reader.error().empty()) return {{}, "Failed to parse DOCX content: " + reader.error()};
        if (too_long_) {
            return {{}, fmt::format("the text with its notes at their citations is more than the {} MB a manuscript "
                                    "may have (a note cited many times?)",
                                    readers::limits::text_bytes >> 20)};
        }
        return {tidy_paragraphs(document_), {}};
    }

private:
    struct Paragraph {
        std::string text;
        int level = 0;
        RunFormat style;  ///< what the paragraph's style sets
        RunFormat emitted;  ///< the markup open in `text`
        std::vector<const std::string*> notes;  ///< the cited notes, each held once in the notes table
        bool rule = false;  ///< a drawn horizontal rule or a bottom border: a scene break when it holds no text
    };

    // Run properties inside paragraph properties format the paragraph mark, not its text, so their
    // bold, italic and style are ignored.
    bool in_run_properties() const { return run_properties_ && !paragraph_properties_; }

    void start(std::string_view name, const XmlPullReader& reader) {
        if (name == "p") {
            // Writing the outer paragraph empties its text but keeps its level, style and cited
            // notes. The rest of it therefore continues with the same heading marks and
            // formatting, and its notes appear once, at its real end.
            if (!paragraphs_.empty()) write(paragraphs_.back());
            paragraphs_.push_back({});
        } else if (name == "t") {
            if (deletion_depth_ == 0) in_text_ = true;
        } else if (name == "del" || name == "moveFrom") {
            // Counts nesting, so text comes back only when the outermost deletion closes. Text
            // moved elsewhere is treated as deleted at its old place and appears once, at its new
            // one. An empty "del" element goes to empty() and does not touch the count.
            ++deletion_depth_;
        } else if (name == "pStyle") {
            if (deletion_depth_ == 0) set_style(reader);
        } else if (name == "r") {
            run_ = {};
        } else if (name == "rPr") {
            run_properties_ = true;
        } else if (name == "pPr") {
            paragraph_properties_ = true;
        } else if (name == "pBdr") {
            in_border_ = true;
        } else if (name == "rect" || name == "hr") {
            rule_shape(reader);
        }
    }

    /// A VML shape drawn as a horizontal rule ("o:hr") marks its paragraph as a rule.
    void rule_shape(const XmlPullReader& reader) {
        if (deletion_depth_ != 0 || paragraphs_.empty()) return;
        std::optional<std::string_view> hr = reader.attribute("hr");
        if (hr && (*hr == "t" || *hr == "true")) paragraphs_.back().rule = true;
    }

    void empty(std::string_view name, const XmlPullReader& reader) {
        // This one check covers every case below: breaks, note citations and rules in deleted text
        // add nothing, and `paragraphs_.back()` needs an open paragraph.
        if (deletion_depth_ != 0 || paragraphs_.empty()) return;
        Paragraph& paragraph = paragraphs_.back();
        if (name == "br") {
            // Markup is closed before the line feed so that no bold or italic span crosses a line;
            // text() opens it again when the next text needs it.
            close_markup(paragraph);
            paragraph.text += '\n';
        } else if (name == "tab") {
            paragraph.text += '\t';
        } else if (name == "pStyle") {
            set_style(reader);
        } else if (in_run_properties() && name == "b") {
            run_.bold = toggle_value(reader);
        } else if (in_run_properties() && name == "i") {
            run_.italic = toggle_value(reader);
        } else if (in_run_properties() && name == "rStyle") {
            run_style_ = styles_.format(attribute_text(reader, "val"));
        } else if (name == "footnoteReference" || name == "endnoteReference") {
            std::string id = (name == "footnoteReference" ? "f" : "e") + attribute_text(reader, "id");
            // The note is remembered here and written only when the paragraph ends. An id with no
            // stored note, such as a blank one, is dropped without a trace in the text.
            if (auto note = notes_.find(id); note != notes_.end()) paragraph.notes.push_back(&note->second);
        } else if (name == "rect" || name == "hr") {
            rule_shape(reader);
        } else if (in_border_ && name == "bottom") {
            std::string value = attribute_text(reader, "val");
            if (!value.empty() && value != "none" && value != "nil") paragraph.rule = true;
        }
    }

    void end(std::string_view name) {
        if (name == "t") {
            in_text_ = false;
        } else if (name == "del" || name == "moveFrom") {
            if (deletion_depth_ > 0) --deletion_depth_;
        } else if (name == "p" && !paragraphs_.empty()) {
            Paragraph& paragraph = paragraphs_.back();
            // Closed before the notes are added, so their brackets stand outside the bold or
            // italic of the last run.
            close_markup(paragraph);
            for (const std::string* note : paragraph.notes) {
                // Tested before each note is copied, because a short file can cite one long note
                // many times. Once set, the flag stops notes in later paragraphs as well; the walk
                // goes on and run() returns the failure.
                if (too_long_ || document_.size() + paragraph.text.size() + note->size() > readers::limits::text_bytes) {
                    too_long_ = true;
                    break;
                }
                paragraph.text += " [";
                paragraph.text += *note;
                paragraph.text += ']';
            }
            write(paragraph);
            paragraphs_.pop_back();
        } else if (name == "r") {
            // Direct formatting and character style end with their run. The next run starts unset
            // and falls back to the paragraph style.
            run_ = {};
            run_style_ = {};
        } else if (name == "rPr") {
            run_properties_ = false;
        } else if (name == "pPr") {
            paragraph_properties_ = false;
        } else if (name == "pBdr") {
            in_border_ = false;
        }
    }

    void text(std::string_view raw) {
        if (!in_text_ || paragraphs_.empty()) return;
        std::optional<std::string> decoded = unescape_xml(raw);
        if (!decoded) return;
        Paragraph& paragraph = paragraphs_.back();
        // Headings get no bold or italic markup; their "#" marks are added in write().
        if (paragraph.level == 0) {
            // Direct run formatting wins over the character style, which wins over the paragraph
            // style. A run with bold "0" in a bold paragraph style is therefore plain, while one
            // that says nothing is bold.
            RunFormat format = run_.over(run_style_.over(paragraph.style));
            bool bold = format.bold.value_or(false), italic = format.italic.value_or(false);
            bool open_bold = paragraph.emitted.bold.value_or(false), open_italic = paragraph.emitted.italic.value_or(false);
            bool blank = trim(*decoded).empty();
            // White space alone never opens markup, so a bold space between plain words adds none.
            // It may close markup: bold "a", plain " ", bold "b" gives "{{b}}a{{/b}}
            // {{b}}b{{/b}}".
            if ((bold != open_bold || italic != open_italic) && !(blank && ((bold && !open_bold) || (italic && !open_italic)))) {
                // Any change closes everything and reopens what is wanted, which keeps spans
                // properly nested. Going from bold to bold italic gives "{{/b}}{{b}}{{i}}".
                close_markup(paragraph);
                if (bold) paragraph.text += "{{b}}";
                if (italic) paragraph.text += "{{i}}";
                paragraph.emitted = {bold, italic};
            }
        }
        paragraph.text += *decoded;
    }

    void set_style(const XmlPullReader& reader) {
        if (paragraphs_.empty()) return;
        paragraphs_.back().level = style_level(reader);
        paragraphs_.back().style = styles_.format(attribute_text(reader, "val"));
    }

    static void close_markup(Paragraph& paragraph) {
        // Italic is opened last and so closes first. Clearing `emitted` afterwards makes a second
        // call add nothing, which matters because end() closes markup and then write() does so
        // again.
        if (paragraph.emitted.italic.value_or(false)) paragraph.text += "{{/i}}";
        if (paragraph.emitted.bold.value_or(false)) paragraph.text += "{{/b}}";
        paragraph.emitted = {};
    }

    /// Writes the paragraph's text gathered so far, with its notes when it ends, and empties it.
    void write(Paragraph& paragraph) {
        close_markup(paragraph);
        // A view into the paragraph's text, so that text may be cleared only after the view has
        // been appended.
        std::string_view trimmed = trim(paragraph.text);
        // A rule counts only in a paragraph without text; a bottom border under a written line
        // leaves that line as it is.
        if (trimmed.empty() && paragraph.rule) trimmed = "* * *";
        if (!trimmed.empty()) {
            document_.append(static_cast<std::size_t>(paragraph.level), '#');
            if (paragraph.level > 0) document_ += ' ';
            document_ += trimmed;
        }
        // Written for blank paragraphs too. The surplus line feeds are reduced to one blank line
        // by tidy_paragraphs() at the end of run().
        document_ += "\n\n";
        paragraph.text.clear();
        // Cleared so that a rule written before a nested paragraph is not written again when the
        // outer one ends.
        paragraph.rule = false;
    }

    const StyleTable& styles_;
    const std::map<std::string, std::string>& notes_;
    std::string document_;
    std::vector<Paragraph> paragraphs_;
    RunFormat run_, run_style_;
    bool in_text_ = false;
    bool run_properties_ = false, paragraph_properties_ = false;
    bool in_border_ = false;
    bool too_long_ = false;
    int deletion_depth_ = 0;
};

struct ZipArchive {
    zip_t* archive = nullptr;
    ~ZipArchive() {
        // Discarding closes the archive without writing anything back, which suits one opened only
        // for reading.
        if (archive) zip_discard(archive);
    }
};

struct ZipEntry {
    zip_file_t* file = nullptr;
    ~ZipEntry() {
        if (file) zip_fclose(file);
    }
};

// `error` is filled in only with `failed`. A part that cannot be opened counts as `missing`, like
// one that is not listed.
enum class PartRead { ok, missing, failed };

/// Reads one part of the package, held to the expansion limits: no larger than the part limit, and
/// past the size any part may have, compressed no more than the project archive allows.
PartRead read_part(zip_t* archive, const char* name, std::string& xml, std::string& error) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat(archive, name, 0, &info) != 0) return PartRead::missing;
    if ((info.valid & ZIP_STAT_SIZE) && info.size > readers::limits::docx_part_bytes) {
        error = fmt::format("the part expands to {} MB, more than the {} MB a manuscript part may have",
                            info.size >> 20, readers::limits::docx_part_bytes >> 20);
        return PartRead::failed;
    }
    if ((info.valid & ZIP_STAT_SIZE) && (info.valid & ZIP_STAT_COMP_SIZE) &&
        info.size > project::archive_limits::ratio_exempt_bytes) {
        // At least 1, so an entry listed with a compressed size of 0 does not divide by zero. The
        // division is whole: 1005 bytes from 10 count as 100 to 1.
        std::uint64_t compressed = std::max<std::uint64_t>(info.comp_size, 1);
        if (info.size / compressed > project::archive_limits::compression_ratio) {
            error = fmt::format("the part is compressed {} to 1, more than {} to 1", info.size / compressed,
                                project::archive_limits::compression_ratio);
            return PartRead::failed;
        }
    }
    ZipEntry entry;
    entry.file = zip_fopen(archive, name, 0);
    if (!entry.file) return PartRead::missing;
    xml.clear();
    char buffer[65536];
    for (;;) {
        zip_int64_t got = zip_fread(entry.file, buffer, sizeof buffer);
        if (got < 0) {
            error = zip_file_strerror(entry.file);
            return PartRead::failed;
        }
        if (got == 0) break;
        // The size checked above is what the archive states and may be absent; this holds the
        // bytes really unpacked to the same limit, before they are appended.
        if (xml.size() + static_cast<std::size_t>(got) > readers::limits::docx_part_bytes) {
            error = fmt::format("the part is larger than {} MB", readers::limits::docx_part_bytes >> 20);
            return PartRead::failed;
        }
        xml.append(buffer, static_cast<std::size_t>(got));
    }
    // Checked once over the whole part, because a character may be split between two reads of the
    // buffer.
    if (!is_valid_utf8(xml)) {
        error = "stream did not contain valid UTF-8";
        return PartRead::failed;
    }
    return PartRead::ok;
}

}  // namespace

DocumentText readers::read_docx(const std::string& path) {
    std::string bytes, failure;
    if (!read_manuscript_bytes(path, limits::docx_bytes, bytes, failure)) return {{}, "Failed to open DOCX file: " + failure};
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from `bytes`, which is
    // declared before `zip` and so is destroyed after the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    ZipArchive zip;
    if (source) {
        zip.archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        // The archive takes over the source only when opening succeeds; after a failure it is
        // still ours to free.
        if (!zip.archive) zip_source_free(source);
    }
    if (!zip.archive) {
        // Copied into a string first, because the text belongs to the error object and goes away
        // with zip_error_fini().
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return {{}, "Failed to read DOCX archive: " + message};
    }
    zip_error_fini(&error);
    std::string xml;
    switch (read_part(zip.archive, "word/document.xml", xml, failure)) {
        case PartRead::missing: return {{}, "Invalid DOCX file (missing word/document.xml)"};
        case PartRead::failed: return {{}, "Failed to read document.xml: " + failure};
        case PartRead::ok: break;
    }
    // Styles and notes add to the text; a package whose extra parts cannot be read keeps its body.
    StyleTable styles;
    std::map<std::string, std::string> notes;
    std::string part;
    // `part` is reused, since read_part() clears it before filling it, and it is looked at only
    // after `ok`. Messages left in `failure` from here on are not reported.
    if (read_part(zip.archive, "word/styles.xml", part, failure) == PartRead::ok) styles.read(part);
    if (read_part(zip.archive, "word/footnotes.xml", part, failure) == PartRead::ok) read_notes(part, notes, "f");
    if (read_part(zip.archive, "word/endnotes.xml", part, failure) == PartRead::ok) read_notes(part, notes, "e");
    // Assigning a new string releases the buffer, which may have grown to the part limit, before
    // the walk builds the document; clear() would keep the memory.
    part = std::string();
    return DocxWalker(styles, notes).run(xml);
}

// The temporary tables live until the end of the full expression, so the walker's references stay
// valid throughout run(). Without them, named styles still give heading levels but no bold or
// italic, and citations add nothing.
DocumentText docx_document_text(std::string_view xml) { return DocxWalker(StyleTable(), {}).run(xml); }

}  // namespace pagora::importer
