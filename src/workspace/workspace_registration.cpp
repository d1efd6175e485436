/*
 * Fills one registry with the Workspace commands by handing it to each family's registrar in turn;
 * a new family of commands needs its own call here to be registered along with the rest.
 */
#include "workspace/book_covers.h"
#include "workspace/manuscript_search.h"
#include "workspace/note_commands.h"
#include "workspace/scene_files.h"
#include "workspace/scene_reconciliation.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace {

void register_workspace_commands(ipc::Registry& registry) {
    register_book_commands(registry);
    register_chapter_commands(registry);
    register_scene_commands(registry);
    register_scene_file_commands(registry);
    register_search_commands(registry);
    register_reconciliation_commands(registry);
    register_cover_commands(registry);
    register_book_note_commands(registry);
    register_reader_note_commands(registry);
}

}  // namespace pagora::workspace
