// Typed calls of the project commands the frame uses.
import { invoke } from '../ipc';
import type { ProjectInfo, RecentProject } from './types';

export const getRecentProjects = () => invoke<RecentProject[]>('get_recent_projects');
export const getMissingProjectIds = () => invoke<string[]>('get_missing_project_ids');
export const cleanupOrphanWorkingDirs = () => invoke<unknown>('cleanup_orphan_working_dirs');
export const markProjectOpen = (projectId: string) => invoke<unknown>('mark_project_open', { projectId });
export const openProject = (filePath: string) => invoke<ProjectInfo>('open_project', { filePath });
export const closeProject = (projectId: string) => invoke<unknown>('close_project', { projectId });
export const saveProject = (projectId: string) => invoke<unknown>('save_project', { projectId });
export const saveProjectAs = (projectId: string, filePath: string) =>
  invoke<ProjectInfo>('save_project_as', { projectId, filePath });
export const exportBackup = (projectId: string, outputPath: string) =>
  invoke<unknown>('export_backup', { projectId, outputPath });
export const commitAllChanges = (projectId: string, message: string) =>
  invoke<unknown>('commit_all_changes', { projectId, message });
export const setProjectMenuEnabled = (enabled: boolean) => invoke<null>('set_project_menu_enabled', { enabled });
export const getOpenedFiles = () => invoke<string[]>('get_opened_files');
