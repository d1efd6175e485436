// Typed calls of the workspace and manuscript commands the Editor uses.
import * as calls from '../ipc/calls';
import { errorMessage } from '../ipc';
import { sceneStamp } from './sceneStamp';
import { bookContents, type Scene, type WorkspaceData } from './manuscript';
import { getWorkspaceData, readManuscript } from '../ipc/calls';

/** How many scene files are read at once while a book loads. */
export const SCENE_READS_IN_FLIGHT = 6;

/** Starts `work` on every item with at most `limit` running at once; answers each item's result as it comes. */
export function startBounded<T, R>(items: readonly T[], limit: number, work: (item: T, index: number) => Promise<R>): Array<Promise<R>> {
  const settlers: Array<{ resolve: (value: R) => void; reject: (error: unknown) => void }> = [];
  const results = items.map(
    () =>
      new Promise<R>((resolve, reject) => {
        settlers.push({ resolve, reject });
      }),
  );
  let next = 0;
  const lane = async () => {
    while (next < items.length) {
      const index = next++;
      try {
        settlers[index].resolve(await work(items[index], index));
      } catch (error) {
        settlers[index].reject(error);
      }
    }
  };
  for (let started = 0; started < Math.min(limit, items.length); started += 1) void lane();
  return results;
}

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
  scene.manuscript_path ? readManuscript({ projectId, manuscriptPath: scene.manuscript_path }) : Promise.resolve('');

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
  const workspace = data ?? (await getWorkspaceData({ projectId }));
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
  calls.writeManuscript({ projectId, manuscriptPath, content, baseStamp: sceneStamp(baseText) });
/** Whether a write was refused because another writer saved the file after this page read it. */
export const isStaleRefusal = (error: unknown) => errorMessage(error).includes('saved elsewhere');

