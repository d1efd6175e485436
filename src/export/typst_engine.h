/// The typesetting engine: a pinned Typst compiler run as a child process on a private folder that
/// holds exactly "main.typ", the drop-cap package's files and nothing else, with the export fonts only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/typst_markup.h"

namespace pagora::exporting {

/// The text told to the author when the engine faults on a character the font cannot set.
extern const char* const missing_glyph_message;

/// Which operation a fault interrupted; it names the "failed unexpectedly" text.
enum class EngineStep { compile, pdf, svg };

/// The message of an engine fault: the missing-glyph message when its text names both "glyphs" and
/// "fell out of range", else the step's "… failed unexpectedly: " and the text ("unknown error" when none).
std::string engine_fault_message(EngineStep step, const std::optional<std::string>& fault_text);

/// Where the engine and its fonts are: $PAGORA_TYPST and $PAGORA_EXPORT_FONTS when set, else what the
/// set-up made beside the sources.
std::filesystem::path typst_program();
std::filesystem::path export_fonts_dir();
/// The folder of a fallback script's faces, beside the export fonts; handed to the engine only for
/// markup that needs them.
std::filesystem::path fallback_fonts_dir(std::string_view folder);
std::filesystem::path cjk_fonts_dir();
/// The font folders the engine gets for `markup`.
std::vector<std::filesystem::path> font_folders_for(std::string_view markup);
/// Logs a warning naming the characters of `markup` that none of the faces in `folders` sets (they would
/// print as boxes); answers them.
std::vector<char32_t> warn_about_uncovered_characters(std::string_view markup,
                                                      const std::vector<std::filesystem::path>& folders);
/// Characters that no face sets, in one chapter (or matter page) of a book, in order of first use.
struct UncoveredCharacters {
    std::string chapter;  ///< "Title page" for the pages before the first chapter
    std::vector<char32_t> characters;
};
/// The characters of the book's markup that no face in `folders` sets, by the chapter they are in.
std::vector<UncoveredCharacters> uncovered_characters(const BookMarkup& book,
                                                      const std::vector<std::filesystem::path>& folders);
/// Removes the private folders of the temp folder that runs of ours left when they were killed: ours
/// by name and owner, their process gone.
void remove_stale_engine_folders();

/// Whether the engine can run here (its program is an executable file).
bool typst_engine_available();

/// The five source files of the drop-cap package, as (path under the root, text).
struct SourceFile {
    const char* path;
    std::string_view text;
};
const std::vector<SourceFile>& droplet_sources();

/// A compiled document: its pages laid out, held as the PDF the engine wrote and the private folder.
class TypstDocument {
public:
    TypstDocument(TypstDocument&&) noexcept;
    TypstDocument& operator=(TypstDocument&&) noexcept;
    ~TypstDocument();

    /// The PDF file's bytes.
    const std::vector<std::uint8_t>& pdf() const { return pdf_; }
    /// The font folders the engine was given.
    const std::vector<std::filesystem::path>& font_folders() const { return font_folders_; }
    /// The first `limit` pages as standalone SVG documents, in page order.
    std::vector<std::string> page_svgs(std::size_t limit) const;

private:
    friend TypstDocument compile_typst_document(const std::string& markup, const std::vector<MarkupPlace>& places);
    TypstDocument() = default;
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> font_folders_;
    std::vector<std::uint8_t> pdf_;
};

/// The engine's error list for an author: each error's message and hints, with the chapter and scene of
/// `places` it lies in instead of the markup's line.
std::string describe_engine_errors(std::string_view diagnostics, std::string_view markup,
                                   const std::vector<MarkupPlace>& places);

/// Compiles `markup` as "main.typ"; fails with the "invalid" AppError "Typst compilation failed: " and
/// the engine's error list (told by `places` when given), or the fault texts of engine_fault_message.
TypstDocument compile_typst_document(const std::string& markup, const std::vector<MarkupPlace>& places = {});

/// Compiles `markup` and renders its first `limit` pages as standalone SVG documents in one run of the
/// engine; failures as compile_typst_document's, faults with the SVG step's text.
std::vector<std::string> compile_typst_svg_pages(const std::string& markup, std::size_t limit,
                                                 const std::vector<MarkupPlace>& places = {});

}  // namespace pagora::exporting
