/*
 * Keeps an in-process change count per database path, raised by SQLite's update hook on
 * connections registered through count_changes and read back by path. Both sides reach the same
 * counter through counter_of: its mutex guards only the map lookup, while the number itself is a
 * relaxed atomic that orders no other memory.
 */
#include "database/change_counter.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace pagora::db {
namespace {

std::mutex counters_mutex;

/// One counter per database path; a counter lives as long as the process, so a hook never outlives it.
std::atomic<std::uint64_t>& counter_of(const std::filesystem::path& database) {
    static std::map<std::string, std::unique_ptr<std::atomic<std::uint64_t>>> counters;
    std::lock_guard lock(counters_mutex);
    // The key is normalised as text only: "a/./b" and "a/b" share a counter, while a symlink or a
    // relative spelling of the same file gets another.
    auto& counter = counters[database.lexically_normal().string()];
    if (!counter) counter = std::make_unique<std::atomic<std::uint64_t>>(0);
    return *counter;
}

bool conversation_table(std::string_view table) {
    return table == "chat_messages" || table == "chat_groups" || table == "chat_memories" ||
           table == "chat_pinned_context" || table == "message_feedback";
}

void on_change(void* counter, int, const char*, const char* table, sqlite3_int64) {
    if (table && conversation_table(table)) return;
    static_cast<std::atomic<std::uint64_t>*>(counter)->fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void count_changes(SQLite::Database& connection, const std::filesystem::path& database) {
    sqlite3_update_hook(connection.getHandle(), on_change, &counter_of(database));
}

std::uint64_t changes_outside_conversations(const std::filesystem::path& database) {
    return counter_of(database).load(std::memory_order_relaxed);
}

}  // namespace pagora::db
