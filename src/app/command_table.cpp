/*
 * Fills the command registry by handing it to one registration function after another.
 * build_application() calls this before it creates the dispatcher, so the table is complete when
 * the dispatcher receives it. Nothing is returned or kept here: the registry passed in is the only
 * state the calls share.
 */
#include "app/command_table.h"

#include "app/dev_commands.h"
#include "app/shell_commands.h"
#include "bible/bible_commands.h"
#include "brainstorm/brainstorm_commands.h"
#include "chat/chat_store.h"
#include "chat/feedback.h"
#include "chat/memory_distilling.h"
#include "chat/memory_store.h"
#include "chat_turn/chat_turn_commands.h"
#include "export/export_registration.h"
#include "importer/import_commands.h"
#include "index/index_commands.h"
#include "ipc/command.h"
#include "project/project_commands.h"
#include "providers/provider_commands.h"
#include "settings/settings_commands.h"
#include "settings/system_info.h"
#include "templates/template_commands.h"
#include "tools/outline_preview.h"
#include "tools/proposal_commands.h"
#include "vcs/version_history_commands.h"
#include "workspace/workspace_commands.h"

using pagora::bible::register_bible_commands;
using pagora::project::register_project_commands;
using pagora::providers::register_provider_commands;
using pagora::settings::register_settings_commands;
using pagora::settings::register_system_info_commands;

namespace pagora::app {

// A new group of commands needs its header included above and a call here; without the call it
// compiles but its commands stay out of the application's table.
void register_all_commands(ipc::Registry& registry) {
    register_shell_commands(registry);
    register_project_commands(registry);
    register_settings_commands(registry);
    register_provider_commands(registry);
    register_bible_commands(registry);
    // Chat is registered in four parts, so a change to its commands may belong to any of these
    // calls.
    chat::register_chat_commands(registry);
    chat::register_memory_commands(registry);
    chat::register_feedback_commands(registry);
    chat::register_memory_distilling_command(registry);
    chat_turn::register_chat_turn_commands(registry);
    brainstorm::register_brainstorm_commands(registry);
    register_system_info_commands(registry);
    workspace::register_workspace_commands(registry);
    vcs::register_version_history_commands(registry);
    index::register_index_commands(registry);
    tools::register_outline_preview_commands(registry);
    tools::register_proposal_commands(registry);
    exporting::register_export_commands(registry);
    importer::register_import_commands(registry);
    templates::register_template_commands(registry);
#ifdef PAGORA_TEST_COMMANDS
    // Compiled only when PAGORA_TEST_COMMANDS is defined. Its dev_command_rows command describes
    // the registry when it is called, not when it is added, so its answer does not depend on this
    // call coming last.
    register_dev_commands(registry);
#endif
}

}  // namespace pagora::app
