/// Small manuscript files made by the tests: DOCX packages and PDFs written from their parts.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zip.h>

#include "support/scratch_data_dir.h"

namespace pagora::testing {

/// A zip archive with the given entries (name → bytes), deflated.
inline void write_zip(const std::filesystem::path& path, const std::map<std::string, std::string>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
}

/// A DOCX package whose document.xml holds `body` inside w:body.
inline void write_docx(const std::filesystem::path& path, const std::string& body) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + "</w:body></w:document>";
    write_zip(path, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}});
}

/// A PDF whose pages have the given content streams, with the fonts F1 Helvetica,
/// F2 Helvetica-BoldOblique and F3 Courier, whose ToUnicode map reads the codes a to e as U+00E9,
/// U+201C, U+1F600, U+0000 and U+FEFF.
inline std::string make_pdf(const std::vector<std::string>& pages) {
    const std::string to_unicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "5 beginbfchar <61> <00E9> <62> <201C> <63> <D83DDE00> <64> <0000> <65> <FEFF> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    std::vector<std::string> objects;
    std::string kids;
    constexpr std::size_t first_page = 7;
    for (std::size_t index = 0; index < pages.size(); ++index) kids += fmt::format("{} 0 R ", first_page + 2 * index);
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 6 0 R >>");
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", to_unicode.size(), to_unicode));
    for (std::size_t index = 0; index < pages.size(); ++index) {
        objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                                      "/F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> /Contents {} 0 R >>",
                                      first_page + 1 + 2 * index));
        objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", pages[index].size(), pages[index]));
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", index + 1, objects[index]);
    }
    std::size_t xref = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return pdf;
}

/// A content stream line: `text` in font `font` at `size` points, at (x, y) from the bottom left.
inline std::string pdf_text(const std::string& font, int size, int x, int y, const std::string& text) {
    return fmt::format("BT /{} {} Tf {} {} Td ({}) Tj ET\n", font, size, x, y, text);
}

inline std::filesystem::path fixture_path(const std::string& name) {
    return std::filesystem::path(PAGORA_TEST_FIXTURES) / "import" / name;
}

}  // namespace pagora::testing
