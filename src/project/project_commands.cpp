#include "project/project_commands.h"

#include "ipc/command.h"
#include "project/app_state.h"

namespace pagora {

void register_project_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("get_app_state", RunMode::within_call, {}, [] { return load_app_state(); }));
    registry.add(ipc::command("get_recent_projects", RunMode::within_call, {},
                              [] { return recent_projects_newest_first(load_app_state()); }));
    registry.add(ipc::command("remove_recent_project", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { remove_recent_project(project_id); }));
    registry.add(ipc::command("get_missing_project_ids", RunMode::within_call, {},
                              [] { return missing_project_ids(load_app_state()); }));
    registry.add(ipc::command("clear_project_file_path", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { clear_project_file_path(project_id); }));
    registry.add(ipc::command("check_crash_recovery", RunMode::within_call, {}, [] { return crash_recovery_entries(); }));
    registry.add(ipc::command("cleanup_orphan_working_dirs", RunMode::within_call, {},
                              [] { return cleanup_orphan_working_dirs(); }));
}

}  // namespace pagora
