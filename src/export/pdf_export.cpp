/*
 * Turns a book and its settings into PDF bytes plus a report of the characters that no font
 * covers, and offers both as a command. Markup is generated first and compiled with its places,
 * then the compiled document supplies the font folders for the report and the bytes. The JSON form
 * of the report is shared with the preview.
 */
#include "export/pdf_export.h"

#include <utility>

#include "export/font_coverage.h"
#include "export/typst_markup.h"
#include "json/byte_array.h"
#include "json/record.h"

namespace pagora::exporting {

BookPdf generate_pdf(const ExportBookContent& content, const ExportSettings& settings) {
    BookMarkup book = generate_book_markup(content, settings);
    TypstDocument document = compile_typst_document(book.text, book.places);
    BookPdf pdf;
    // The folders come from the compiled document, so the check looks at the fonts named for this
    // very book.
    pdf.uncovered = uncovered_characters(book, document.font_folders());
    pdf.bytes = document.pdf();
    return pdf;
}

json::Json uncovered_characters_json(const std::vector<UncoveredCharacters>& uncovered) {
    json::Json out = json::Json::array();
    for (const UncoveredCharacters& group : uncovered) {
        json::Json entry = json::Json::object();
        entry["chapter"] = group.chapter;
        // Uses the default limit, so a chapter lists at most 20 characters and a count of the
        // rest.
        entry["characters"] = describe_characters(group.characters);
        out.push_back(std::move(entry));
    }
    return out;
}

void register_pdf_commands(ipc::Registry& registry) {
    registry.add(ipc::command("generate_pdf", ipc::RunMode::within_call, {"content", "settings"},
                              [](const ExportBookContent& content, const ExportSettings& settings) {
                                  BookPdf pdf = generate_pdf(content, settings);
                                  json::Json out = json::Json::object();
                                  // Written by the JSON writer as an array of byte values.
                                  out["pdf"] = json::byte_array(std::move(pdf.bytes));
                                  out["uncoveredCharacters"] = uncovered_characters_json(pdf.uncovered);
                                  return out;
                              }));
}

}  // namespace pagora::exporting
