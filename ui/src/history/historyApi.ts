// Typed calls of the version-history, workspace and manuscript commands that the Version History page uses.
import { invoke } from '../ipc';
import type { CommitInfo, WorkspaceData } from './types';

export const getSceneHistory = (projectId: string, scenePath: string, maxCount: number) =>
  invoke<CommitInfo[]>('get_scene_history', { projectId, scenePath, maxCount });
export const getFileAtCommit = (projectId: string, filePath: string, oid: string) =>
  invoke<string>('get_file_at_commit', { projectId, filePath, oid });
export const restoreFileFromCommit = (projectId: string, filePath: string, oid: string) =>
  invoke<string>('restore_file_from_commit', { projectId, filePath, oid });
export const getGitRepoSize = (projectId: string) => invoke<number>('get_git_repo_size', { projectId });
export const reconcileScenes = (projectId: string) => invoke<unknown>('reconcile_scenes', { projectId });
export const readManuscript = (projectId: string, manuscriptPath: string) =>
  invoke<string>('read_manuscript', { projectId, manuscriptPath });
export const getWorkspaceData = (projectId: string) => invoke<WorkspaceData>('get_workspace_data', { projectId });
