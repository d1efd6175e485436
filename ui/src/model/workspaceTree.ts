// The Workspace's project data as the pages use it: its actions and readers, each run on the store's current
// state, so a page imports what it does instead of reaching into the store.
import type { Book, Scene, WorkspaceData } from './manuscript';
import { useProjectStore } from './projectStore';
import { sceneFields, updateScene as storeSceneFields } from './workspaceApi';
import { useWorkspaceStore } from './workspaceStore';
import type { WorkspaceState } from './workspaceState';
import { updateSceneStatus as storeSceneStatus } from '../ipc/calls';

const store = () => useWorkspaceStore.getState();

type ActionKey = {
  [K in keyof WorkspaceState]: WorkspaceState[K] extends (...args: never[]) => unknown ? K : never;
}[keyof WorkspaceState];

/** The store's action `key`, looked up when it runs. */
function action<K extends ActionKey>(key: K): WorkspaceState[K] {
  return ((...args: unknown[]) => (store()[key] as (...values: unknown[]) => unknown)(...args)) as WorkspaceState[K];
}

export const loadWorkspace = action('loadWorkspace');
export const addBook = action('addBook');
export const addChapter = action('addChapter');
export const addScene = action('addScene');
export const insertBookAt = action('insertBookAt');
export const insertChapterAt = action('insertChapterAt');
export const insertSceneAt = action('insertSceneAt');
export const duplicateBook = action('duplicateBook');
export const duplicateChapter = action('duplicateChapter');
export const duplicateScene = action('duplicateScene');
export const deleteBook = action('deleteBook');
export const deleteChapter = action('deleteChapter');
export const deleteScene = action('deleteScene');
export const updateBook = action('updateBook');
export const updateChapter = action('updateChapter');
export const updateSceneStatus = action('updateSceneStatus');
export const updateSceneFields = action('updateScene');
export const setSynopsisStale = action('setSynopsisStale');
export const reorderChapters = action('reorderChapters');
export const reorderScenes = action('reorderScenes');
export const moveScene = action('moveScene');
export const mergeScenes = action('mergeScenes');
export const setBookCover = action('setBookCover');
export const selectItem = action('select');
export const toggleMultiSelect = action('toggleMultiSelect');
export const setOutlinePreview = action('setOutlinePreview');
export const acceptOutlinePreview = action('acceptOutlinePreview');
export const dismissOutlinePreview = action('dismissOutlinePreview');
export const clearWorkspaceError = action('clearError');

/** Reads the project's tree when the store holds another project's, or none. */
export function ensureWorkspace(projectId: string) {
  if (store().projectId !== projectId) void store().loadWorkspace(projectId);
}

/** Reads the project's tree when no book is held yet. */
export async function loadWorkspaceOnce(projectId: string) {
  if (store().books.length === 0) await store().loadWorkspace(projectId);
}

/** The held books, chapters and scenes. */
export function heldTree(): WorkspaceData {
  const { books, chapters, scenes } = store();
  return { books, chapters, scenes };
}

export const heldScene = (id: string): Scene | undefined => store().scenes.find((scene) => scene.id === id);

/** The selected item and the items selected with it. */
export function heldSelection(): Pick<WorkspaceState, 'selection' | 'multiSelect'> {
  const { selection, multiSelect } = store();
  return { selection, multiSelect };
}

export const heldOutlinePreview = () => store().outlinePreview;
export const outlinePreviewActive = () => store().isOutlinePreviewActive;

/** The text of the last failed action, or null. */
export const workspaceError = () => store().error;

/** The book the selection lies in, else the first book. */
export function selectedBookId(): string | null {
  const { selection, books, chapters, scenes } = store();
  if (selection?.type === 'book') return selection.id;
  if (selection?.type === 'chapter') {
    const chapter = chapters.find((candidate) => candidate.id === selection.id);
    if (chapter) return chapter.book_id;
  }
  if (selection?.type === 'scene') {
    const scene = scenes.find((candidate) => candidate.id === selection.id);
    const chapter = scene && chapters.find((candidate) => candidate.id === scene.chapter_id);
    if (chapter) return chapter.book_id;
  }
  const first: Book | undefined = [...books].sort((a, b) => a.sort_order - b.sort_order)[0];
  return first ? first.id : null;
}

const activeProjectId = () => useProjectStore.getState().activeProject?.project_id ?? '';

/** Several scenes change at once, shown at once; when a write fails the open project's tree is read again. */
function changeScenes(ids: string[], chosen: Scene[], change: Partial<Scene>, write: (scene: Scene) => Promise<unknown>) {
  useWorkspaceStore.setState((state) => ({ scenes: state.scenes.map((s) => (ids.includes(s.id) ? { ...s, ...change } : s)) }));
  void Promise.allSettled(chosen.map(write)).then((results) => {
    if (results.some((result) => result.status === 'rejected')) void store().loadWorkspace(activeProjectId());
  });
}

/** The chosen scenes (ids, and the held rows among them) take one status. */
export function setStatusOfScenes(ids: string[], chosen: Scene[], status: string) {
  changeScenes(ids, chosen, { status }, (s) => storeSceneStatus({ projectId: activeProjectId(), id: s.id, status }));
}

/** The chosen scenes (ids, and the held rows among them) take one scene type. */
export function setTypeOfScenes(ids: string[], chosen: Scene[], sceneType: string) {
  changeScenes(ids, chosen, { scene_type: sceneType }, (s) => storeSceneFields(activeProjectId(), s.id, { ...sceneFields(s), scene_type: sceneType }));
}
