// Typed calls of the project commands.
import { invoke } from '../ipc';
import type { ProjectInfo, RecentProject } from './projectTypes';

export const getRecentProjects = () => invoke<RecentProject[]>('get_recent_projects');
export const getMissingProjectIds = () => invoke<string[]>('get_missing_project_ids');
export const cleanupOrphanWorkingDirs = () => invoke<unknown>('cleanup_orphan_working_dirs');
export const createProject = (name: string) => invoke<ProjectInfo>('create_project', { name });
export const markProjectOpen = (projectId: string) => invoke<unknown>('mark_project_open', { projectId });
export const openProject = (filePath: string) => invoke<ProjectInfo>('open_project', { filePath });
export const closeProject = (projectId: string) => invoke<unknown>('close_project', { projectId });
export const renameProject = (projectId: string, newName: string) =>
  invoke<unknown>('rename_project', { projectId, newName });
export const deleteProject = (projectId: string) => invoke<unknown>('delete_project', { projectId });
export const removeRecentProject = (projectId: string) => invoke<unknown>('remove_recent_project', { projectId });
export const clearProjectFilePath = (projectId: string) => invoke<unknown>('clear_project_file_path', { projectId });
export const saveProject = (projectId: string) => invoke<unknown>('save_project', { projectId });
export const saveProjectAs = (projectId: string, filePath: string) =>
  invoke<ProjectInfo>('save_project_as', { projectId, filePath });
export const exportBackup = (projectId: string, outputPath: string) =>
  invoke<unknown>('export_backup', { projectId, outputPath });
export const checkSyncConflict = (projectId: string) => invoke<boolean>('check_sync_conflict', { projectId });
export const reloadFromArchive = (projectId: string) => invoke<ProjectInfo>('reload_from_archive', { projectId });
export const commitAllChanges = (projectId: string, message: string) =>
  invoke<string>('commit_all_changes', { projectId, message });
export const setProjectMenuEnabled = (enabled: boolean) => invoke<null>('set_project_menu_enabled', { enabled });
export const getOpenedFiles = () => invoke<string[]>('get_opened_files');
