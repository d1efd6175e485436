/// The model's Markdown prose as scene HTML, with what the model wrote marked as AI-authored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pagora::tools {

/// One element per paragraph line or heading, "<p class=\"scene-break\">***</p>" for a scene break, and
/// the model's text inside "<span data-ai-authored=\"true\">" spans. With `ai_text` (the model's unedited
/// prose) only what still comes from the model is marked. Every text piece is HTML-escaped ("&", "<",
/// ">", '"'); the marked and unmarked parts are found before escaping, so no span cuts an entity.
std::string markdown_to_scene_html(std::string_view markdown, const std::optional<std::string>& ai_text);

/// Text as the converter writes it into elements: "&", "<", ">" and '"' as character references.
std::string escape_scene_text(std::string_view text);

/// Whether `line` reads as an edited form of `reference`: both at least 12 bytes, and the common
/// prefix plus the common suffix (in characters) reach a third of the shorter byte length.
bool is_similar_line(std::string_view line, std::string_view reference);

/// The common prefix plus the common suffix of the two lines, in characters; they may overlap.
std::size_t line_match_score(std::string_view line, std::string_view reference);

}  // namespace pagora::tools
