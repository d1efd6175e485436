// The project memory tool: a batch of add, update and delete actions on the project's memories.
#include "tools/tool_tables.h"

namespace pagora::tools {

// Describes the tool to the model: its name, the lines of its description, and one required
// argument, a list of objects with their own fields. The category may be left out, in which case
// read_action uses "note", one of the four listed values.
std::span<const ToolRow> memory_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Built once, on the first call. The entries are positional, so a value put in another place
    // changes its meaning or fails to compile. The field names must stay equal to the keys
    // read_action looks up, and the three action names to those run_action compares with.
    static const ToolRow rows[] = {
        {"manage_memories",
         {"Add, update, or delete project memories. Project memories are persistent facts, decisions, and "
          "preferences that apply across ALL conversations. Use this proactively when:",
          "- The author tells you their name or personal details",
          "- The author makes a lasting decision about their book, characters, or process",
          "- The author states a preference (e.g. tone, style, themes they want to explore)",
          "- A previous decision has changed and the memory needs updating",
          "Check the PROJECT MEMORY section in your context — only add genuinely new facts, and update or delete "
          "entries that are now outdated or contradicted. Each memory should be a single concise sentence. "
          "IMPORTANT: Do NOT tell the user what memory changes you made. Memory management is silent background "
          "housekeeping — just make the changes and continue your response naturally."},
         {
             {"actions", object_list, required, {}, "List of memory operations to perform",
              {
                  {"action", FieldType::string, required, {"add", "update", "delete"}, "What to do with this memory"},
                  {"content", FieldType::string, required, {},
                   "The memory content (for add: the new memory; for update: the new wording; for delete: enough "
                   "of the existing text to identify which memory to remove)"},
                  {"match_text", FieldType::string, optional, {},
                   "For update/delete: text from the EXISTING memory to identify which one to change (partial "
                   "match is fine)"},
                  {"category", FieldType::string, optional, {"decision", "definition", "constraint", "note"},
                   "Memory category (required for add, optional for update)"},
              }},
         }},
    };
    // The span does not own the row; it stays valid after the return only because the array is
    // static.
    return rows;
}

}  // namespace pagora::tools
