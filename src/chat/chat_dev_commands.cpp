/*
 * Makes inner steps of the chat code callable one by one as commands, with their results turned
 * into JSON. Parsing a summariser reply and splitting text into words need nothing but the text;
 * finding a similar memory and resolving mentions first open the project's database. Failures are
 * not reworded here, unlike in the group and message commands.
 */
#include "chat/chat_dev_commands.h"

#include "chat/memory_store.h"
#include "chat/mentions.h"
#include "chat/summaries.h"
#include "database/connection.h"
#include "ipc/command.h"

using pagora::db::open_existing_project_database;

namespace pagora::chat {

void register_chat_dev_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    registry.add(ipc::command("dev_parse_summariser_output", RunMode::within_call, {"text"}, [](Text text) {
        SummariserOutput out = parse_summariser_output(text);
        // Starts as an explicit array, so a reply without memories gives an empty list and not
        // null.
        json::Json memories = json::Json::array();
        for (const ExtractedMemory& memory : out.memories) {
            // Each memory becomes an object with two members, kept in the order in which the
            // parser returned them.
            memories.push_back({{"category", memory.category}, {"content", memory.content}});
        }
        json::Json result = json::Json::object();
        result["summary"] = out.summary;
        result["thread_context"] = out.thread_context;
        result["memories"] = std::move(memories);
        return result;
    }));
    registry.add(ipc::command("dev_memory_word_set", RunMode::within_call, {"text"}, [](Text text) {
        // Text that yields no words gives an empty array.
        json::Json words = json::Json::array();
        for (const std::string& word : memory_word_set(text)) words.push_back(word);  // a set: byte order
        return words;
    }));
    registry.add(ipc::command("dev_find_similar_memory", RunMode::within_call, {"projectId", "text"},
                              [](Text project_id, Text text) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  std::optional<std::string> id = find_similar_memory(db, text);
                                  // Null tells the caller that no similar memory was found. Both
                                  // branches are spelled as Json because a conditional expression
                                  // needs one common type.
                                  return id ? json::Json(*id) : json::Json(nullptr);
                              }));
    registry.add(ipc::command("dev_resolve_mentions", RunMode::within_call, {"projectId", "names", "compact"},
                              [](Text project_id, const std::vector<std::string>& names, bool compact) {
                                  SQLite::Database db = open_existing_project_database(project_id);
                                  std::optional<std::string> text = resolve_mentions(db, names, compact);
                                  // Null stands for no resolved text, which stays distinct from an
                                  // empty string.
                                  return text ? json::Json(*text) : json::Json(nullptr);
                              }));
}

}  // namespace pagora::chat
