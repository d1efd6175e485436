/// The book, chapter and scene commands of the Workspace. Each body takes the command's open
/// connection and the project's working directory; the registered handlers open both per call.
#pragma once

#include <functional>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "workspace/manuscript_records.h"
#include "workspace/manuscript_rows.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::workspace {

using Root = std::filesystem::path;

// --- books ----------------------------------------------------------------------------
WorkspaceData get_workspace_data(SQLite::Database& conn);
BookWithContents add_book(SQLite::Database& conn, const Root& root, const std::string& name);
BookWithContents insert_book_at(SQLite::Database& conn, const Root& root, const std::string& name,
                                std::int32_t position);
/// Writes the five fields; on a locked book only the status may differ from what is stored.
void update_book_fields(SQLite::Database& conn, const std::string& id, const std::string& name,
                        const std::string& status, const std::string& synopsis, const std::string& concept_text,
                        const std::string& blurb);
void delete_book(SQLite::Database& conn, const Root& root, const std::string& id);
BookWithContents duplicate_book(SQLite::Database& conn, const Root& root, const std::string& source_id);
void reorder_books(SQLite::Database& conn, const std::vector<std::string>& book_ids);

// --- chapters -------------------------------------------------------------------------
ChapterWithScene add_chapter(SQLite::Database& conn, const Root& root, const std::string& book_id,
                             const std::string& name);
ChapterWithScene insert_chapter_at(SQLite::Database& conn, const Root& root, const std::string& book_id,
                                   const std::string& name, std::int32_t position);
void update_chapter(SQLite::Database& conn, const std::string& id, const std::string& name, const std::string& summary);
void delete_chapter(SQLite::Database& conn, const Root& root, const std::string& id, const std::string& book_id);
ChapterWithScene duplicate_chapter(SQLite::Database& conn, const Root& root, const std::string& source_id);
void reorder_chapters(SQLite::Database& conn, const std::vector<std::string>& chapter_ids);

// --- scenes ---------------------------------------------------------------------------
Scene add_scene(SQLite::Database& conn, const Root& root, const std::string& chapter_id);
Scene insert_scene_at(SQLite::Database& conn, const Root& root, const std::string& chapter_id, std::int32_t position);
void update_scene_fields(SQLite::Database& conn, const std::string& id, const SceneFields& fields);
void update_scene_status(SQLite::Database& conn, const std::string& id, const std::string& status);
void set_synopsis_stale(SQLite::Database& conn, const std::string& id, bool stale);
void delete_scene(SQLite::Database& conn, const Root& root, const std::string& id, const std::string& chapter_id);
/// Runs after delete_scene with the working directory and the scene's manuscript paths (the index
/// forgets them); installed once at start-up. Its failures do not fail the deletion.
void set_scene_deleted_hook(std::function<void(const Root&, const std::vector<std::string>&)> hook);
Scene duplicate_scene(SQLite::Database& conn, const Root& root, const std::string& source_id);
void reorder_scenes(SQLite::Database& conn, const std::vector<std::string>& scene_ids);
void move_scene(SQLite::Database& conn, const std::string& scene_id, const std::string& target_chapter_id,
                std::int32_t position);

/// The rows of the commands above, one family each.
void register_book_commands(ipc::Registry& registry);
void register_chapter_commands(ipc::Registry& registry);
void register_scene_commands(ipc::Registry& registry);

/// Registers every command above and the manuscript file, search,
/// reconciliation, cover and note commands.
void register_workspace_commands(ipc::Registry& registry);

}  // namespace pagora::workspace
