// Typed calls of the workspace and manuscript commands the Editor uses.
import { invoke } from '../ipc';
import { bookContents, type Chapter, type Scene, type WorkspaceData } from './manuscript';

export const getWorkspaceData = (projectId: string) => invoke<WorkspaceData>('get_workspace_data', { projectId });
export const readManuscript = (projectId: string, manuscriptPath: string) =>
  invoke<string>('read_manuscript', { projectId, manuscriptPath });
/** One book with its chapters, its scenes and each scene's file text (empty for a scene without a file). */
export async function readBook(projectId: string, bookId: string, data?: WorkspaceData) {
  const workspace = data ?? (await getWorkspaceData(projectId));
  const book = workspace.books.find((candidate) => candidate.id === bookId);
  if (!book) throw new Error('Book not found');
  const { chapters, scenes } = bookContents(workspace, bookId);
  const texts: Record<string, string> = {};
  for (const scene of scenes) {
    texts[scene.id] = scene.manuscript_path ? await readManuscript(projectId, scene.manuscript_path) : '';
  }
  return { workspace, book, chapters, scenes, texts };
}
/** With `baseStamp` (the stamp of the text last read or written), a file saved elsewhere since is not overwritten. */
export const writeManuscript = (projectId: string, manuscriptPath: string, content: string, baseStamp?: string) =>
  invoke<unknown>('write_manuscript', baseStamp === undefined ? { projectId, manuscriptPath, content } : { projectId, manuscriptPath, content, baseStamp });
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
