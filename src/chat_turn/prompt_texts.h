/// The fixed texts of the answering model's prompt, byte for byte.
#pragma once

namespace pagora::chat_turn {

extern const char* const persona_text;
extern const char* const tools_text;
extern const char* const analytical_voice_text;
extern const char* const canon_editor_voice_text;
extern const char* const conversational_voice_text;
extern const char* const narrative_voice_text;
extern const char* const selected_text_rewrite_text;
extern const char* const action_text;
extern const char* const reference_text;
extern const char* const confirmation_text;

}  // namespace pagora::chat_turn
