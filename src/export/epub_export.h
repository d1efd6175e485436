/// The EPUB book: one XHTML page per export item, an optional title page and cover, in a package made
/// by the EPUB writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_records.h"
#include "ipc/command.h"

namespace pagora::exporting {

std::string build_epub_title_page(std::string_view book_name, const ExportSettings& settings);
/// `title` is plain text, `body` the page's XHTML.
std::string build_epub_chapter_page(std::string_view title, std::string_view body, const ExportSettings& settings);
/// One scene's HTML as well-formed XHTML: authorship and note spans unwrapped, kept to the scene
/// document's elements without attributes, character references as characters (the no-break space
/// as "&#160;"), void elements closed.
std::string clean_scene_html_for_epub(std::string_view html);
std::string epub_cover_media_type(std::string_view extension);

/// `text` without leading and trailing ASCII white space.
std::string trim_white_space(std::string_view text);

/// The shortest decimal that reads back as `value`, without exponent or a trailing ".0".
std::string shortest_decimal(double value);
/// `text` as the inside of a double-quoted CSS string that cannot end the string or a style element.
std::string css_string_contents(std::string_view text);

/// The cover file that `path` names, links followed, when it lies in "assets/covers/" of a working
/// directory in the projects folder, has at most 5 MiB and begins like a JPEG, PNG, GIF or WebP image.
std::optional<std::filesystem::path> epub_cover_file(const std::string& path);

/// The EPUB file's bytes; failures are "invalid" AppErrors with the step's text.
std::vector<std::uint8_t> generate_epub(const ExportBookContent& content, const ExportSettings& settings,
                                        const std::optional<std::string>& cover_image_path);

void register_epub_commands(ipc::Registry& registry);

}  // namespace pagora::exporting
