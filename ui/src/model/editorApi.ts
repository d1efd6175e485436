// Typed calls of the workspace and manuscript commands the Editor uses.
import { errorMessage, invoke } from '../ipc';
import { sceneStamp } from './sceneStamp';
import { bookContents, type Chapter, type Scene, type WorkspaceData } from './manuscript';

export const getWorkspaceData = (projectId: string) => invoke<WorkspaceData>('get_workspace_data', { projectId });
export const readManuscript = (projectId: string, manuscriptPath: string) =>
  invoke<string>('read_manuscript', { projectId, manuscriptPath });
/** How many scene files are read at once while a book loads. */
export const SCENE_READS_IN_FLIGHT = 6;

/** Runs `work` on every item with at most `limit` running at once; answers the results in the items' order. */
export async function mapBounded<T, R>(items: readonly T[], limit: number, work: (item: T, index: number) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  const lane = async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await work(items[index], index);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
  return results;
}

/** One scene's file text (empty for a scene without a file). */
export const readSceneText = (projectId: string, scene: Scene) =>
  scene.manuscript_path ? readManuscript(projectId, scene.manuscript_path) : Promise.resolve('');

/** One book with its chapters, its scenes and each scene's file text (empty for a scene without a file). */
export async function readBook(projectId: string, bookId: string, data?: WorkspaceData) {
  const { workspace, book, chapters, scenes } = await readBookOutline(projectId, bookId, data);
  const read = await mapBounded(scenes, SCENE_READS_IN_FLIGHT, (scene) => readSceneText(projectId, scene));
  const texts: Record<string, string> = {};
  scenes.forEach((scene, index) => {
    texts[scene.id] = read[index];
  });
  return { workspace, book, chapters, scenes, texts };
}

/** One book with its chapters and scenes in order, without their files. */
export async function readBookOutline(projectId: string, bookId: string, data?: WorkspaceData) {
  const workspace = data ?? (await getWorkspaceData(projectId));
  const book = workspace.books.find((candidate) => candidate.id === bookId);
  if (!book) throw new Error('Book not found');
  return { workspace, book, ...bookContents(workspace, bookId) };
}
/**
 * The page's one write of a scene file. `baseText` is the file's text as this page last read or wrote it
 * ('' for a new scene's file); its stamp goes with the write, so a file saved elsewhere since is refused,
 * never overwritten.
 */
export const writeManuscript = (projectId: string, manuscriptPath: string, content: string, baseText: string) =>
  invoke<unknown>('write_manuscript', { projectId, manuscriptPath, content, baseStamp: sceneStamp(baseText) });
/** Whether a write was refused because another writer saved the file after this page read it. */
export const isStaleRefusal = (error: unknown) => errorMessage(error).includes('saved elsewhere');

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
