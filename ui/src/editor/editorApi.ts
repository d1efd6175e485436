// Typed calls of the workspace and manuscript commands the Editor uses.
import { invoke } from '../ipc';
import type { Chapter, Scene, WorkspaceData } from './types';

export const getWorkspaceData = (projectId: string) => invoke<WorkspaceData>('get_workspace_data', { projectId });
export const readManuscript = (projectId: string, manuscriptPath: string) =>
  invoke<string>('read_manuscript', { projectId, manuscriptPath });
export const writeManuscript = (projectId: string, manuscriptPath: string, content: string) =>
  invoke<unknown>('write_manuscript', { projectId, manuscriptPath, content });
export const deleteManuscript = (projectId: string, manuscriptPath: string) =>
  invoke<unknown>('delete_manuscript', { projectId, manuscriptPath });
export const insertSceneAt = (projectId: string, chapterId: string, position: number) =>
  invoke<Scene>('insert_scene_at', { projectId, chapterId, position });
export const deleteScene = (projectId: string, id: string, chapterId: string) =>
  invoke<unknown>('delete_scene', { projectId, id, chapterId });
export const updateSceneStatus = (projectId: string, id: string, status: string) =>
  invoke<unknown>('update_scene_status', { projectId, id, status });
export const setSynopsisStale = (projectId: string, id: string, stale: boolean) =>
  invoke<unknown>('set_synopsis_stale', { projectId, id, stale });
export const updateChapter = (projectId: string, id: string, name: string, summary: string) =>
  invoke<Chapter>('update_chapter', { projectId, id, name, summary });

/** Copies a scene's assignments (not its synopsis or notes) onto another scene. */
export const copySceneAssignments = (projectId: string, id: string, source: Scene) =>
  invoke<unknown>('update_scene', {
    projectId,
    id,
    synopsis: '',
    outlineNotes: '',
    povCharacterId: source.pov_character_id,
    locationId: source.location_id,
    eventId: source.event_id,
    eventPosition: source.event_position,
    sceneType: source.scene_type,
    characterIds: source.character_ids,
    itemIds: source.item_ids,
    tags: source.tags,
  });
