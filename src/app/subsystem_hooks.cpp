/*
 * Connects the subsystems by handing functions of the higher ones to the lower ones, which then
 * need not include them. It only stores the functions; they run later, when a project is created,
 * opened or repaired, a scene is deleted or a manuscript search is asked for.
 */
#include "app/subsystem_hooks.h"

#include "chat_turn/chat_turn.h"
#include "index/index_commands.h"
#include "project/project_hooks.h"
#include "tools/tool_dev_commands.h"
#include "vcs/snapshot_repository.h"
#include "workspace/scene_reconciliation.h"
#include "workspace/workspace_commands.h"

using pagora::project::ProjectHooks;
using pagora::project::install_project_hooks;

namespace pagora::app {

void install_subsystem_hooks() {
    install_project_hooks(ProjectHooks{
        .after_create = [](const std::filesystem::path& working_directory) { vcs::init_repository(working_directory); },
        .after_open =
            [](SQLite::Database& connection, const std::filesystem::path& working_directory) {
                // Receives the already open connection together with the folder, so scenes are
                // reconciled through that same connection.
                workspace::reconcile_scenes_on_open(connection, working_directory);
            },
        .repair = [](const std::filesystem::path& working_directory) { vcs::purge_repository_v012(working_directory); },
    });
    workspace::set_scene_deleted_hook(index::forget_deleted_scenes);
    tools::set_manuscript_search_runner(chat_turn::search_manuscript_in_project);
}

}  // namespace pagora::app
