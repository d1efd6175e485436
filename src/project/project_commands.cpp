/*
 * Connects the command names of the IPC layer to the project lifecycle and app state functions.
 * Each entry joins a name, a run mode, the argument names and a small lambda that forwards to one
 * operation. The lambdas capture nothing and hold no state, so the work and its checks lie in the
 * functions they call.
 */
#include "project/project_commands.h"

#include "ipc/command.h"
#include "project/app_state.h"
#include "project/project_lifecycle.h"

namespace pagora::project {

void register_project_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    // The lambda returns the result of create_project, which becomes the command's answer.
    registry.add(ipc::command("create_project", RunMode::within_call, {"name"},
                              [](const std::string& name) { return create_project(name); }));
    registry.add(ipc::command("open_project", RunMode::within_call, {"filePath"},
                              [](const std::string& file_path) { return open_project(file_path); }));
    // The lambda has no return statement, so this command yields no value; only an error can tell
    // the caller that saving failed.
    registry.add(ipc::command("save_project", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { save_project_archive(project_id); }));
    // The argument names stand in the order of the lambda's parameters. Both parameters are
    // strings, so the compiler would not notice if the names were swapped.
    registry.add(ipc::command("save_project_as", RunMode::within_call, {"projectId", "filePath"},
                              [](const std::string& project_id, const std::string& file_path) {
                                  return save_project_as(project_id, file_path);
                              }));
    registry.add(ipc::command("close_project", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { close_project(project_id); }));
    // Unlike save_project_as, this hands nothing back to the caller.
    registry.add(ipc::command("export_backup", RunMode::within_call, {"projectId", "outputPath"},
                              [](const std::string& project_id, const std::string& output_path) {
                                  export_backup(project_id, output_path);
                              }));
    registry.add(ipc::command("rename_project", RunMode::within_call, {"projectId", "newName"},
                              [](const std::string& project_id, const std::string& new_name) {
                                  rename_project(project_id, new_name);
                              }));
    registry.add(ipc::command("delete_project", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { delete_project(project_id); }));
    registry.add(ipc::command("mark_project_open", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { mark_project_open(project_id); }));
    // The result of the check is returned to the caller; reloading is a separate command,
    // registered next.
    registry.add(ipc::command("check_sync_conflict", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { return check_sync_conflict(project_id); }));
    registry.add(ipc::command("reload_from_archive", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { return reload_from_archive(project_id); }));
    // An empty name list goes with a lambda that takes no parameters.
    registry.add(ipc::command("get_app_state", RunMode::within_call, {}, [] { return load_app_state(); }));
    // The app state is loaded again on each call, so the list is not taken from an earlier answer.
    registry.add(ipc::command("get_recent_projects", RunMode::within_call, {},
                              [] { return recent_projects_newest_first(load_app_state()); }));
    registry.add(ipc::command("remove_recent_project", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { remove_recent_project(project_id); }));
    // Works on a freshly loaded app state as well and answers with ids only.
    registry.add(ipc::command("get_missing_project_ids", RunMode::within_call, {},
                              [] { return missing_project_ids(load_app_state()); }));
    registry.add(ipc::command("clear_project_file_path", RunMode::within_call, {"projectId"},
                              [](const std::string& project_id) { clear_project_file_path(project_id); }));
    registry.add(ipc::command("check_crash_recovery", RunMode::within_call, {}, [] { return crash_recovery_entries(); }));
    // Returns the result of the cleanup, unlike the other removing commands above, which answer
    // nothing.
    registry.add(ipc::command("cleanup_orphan_working_dirs", RunMode::within_call, {},
                              [] { return cleanup_orphan_working_dirs(); }));
}

}  // namespace pagora::project
