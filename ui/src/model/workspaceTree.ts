// The Workspace's project data as the pages use it: its actions and readers, each run on the store's current
// state, so a page imports what it does instead of reaching into the store.
import type { Book, Scene, WorkspaceData } from './manuscript';
import { useProjectStore } from './projectStore';
import { sceneFields, updateScene as storeSceneFields } from './workspaceApi';
import { useWorkspaceStore } from './workspaceStore';
import { provideHeldOutline } from './editorStore';
import type { WorkspaceState } from './workspaceState';
import { updateSceneStatus as storeSceneStatus } from '../ipc/calls';

const store = () => useWorkspaceStore.getState();

// The Editor reads its opening chapter's files from the tree held here while it reads the book's outline again.
provideHeldOutline((projectId) => (store().projectId === projectId && store().books.length > 0 ? heldTree() : null));

type ActionKey = {
  [K in keyof WorkspaceState]: WorkspaceState[K] extends (...args: never[]) => unknown ? K : never;
}[keyof WorkspaceState];

/** The store's action `key`, looked up when it runs. */
function action<K extends ActionKey>(key: K): WorkspaceState[K] {
  return ((...args: unknown[]) => (store()[key] as (...values: unknown[]) => unknown)(...args)) as WorkspaceState[K];
}

/** Reads the project's books, chapters and scenes; answers whether it worked. */
export const loadWorkspace = action('loadWorkspace');
/** Adds a book at the end. */
export const addBook = action('addBook');
/** Adds a chapter at the end of a book. */
export const addChapter = action('addChapter');
/** Adds a scene at the end of a chapter. */
export const addScene = action('addScene');
/** Adds a named book at a position. */
export const insertBookAt = action('insertBookAt');
/** Adds a chapter at a position of its book. */
export const insertChapterAt = action('insertChapterAt');
/** Adds a scene at a position of its chapter. */
export const insertSceneAt = action('insertSceneAt');
/** Copies a book with its chapters and scenes after it. */
export const duplicateBook = action('duplicateBook');
/** Copies a chapter with its scenes after it. */
export const duplicateChapter = action('duplicateChapter');
/** Copies a scene after it. */
export const duplicateScene = action('duplicateScene');
/** Deletes a book with its chapters and scenes. */
export const deleteBook = action('deleteBook');
/** Deletes a chapter with its scenes. */
export const deleteChapter = action('deleteChapter');
/** Deletes a scene. */
export const deleteScene = action('deleteScene');
/** Stores a book's name, status, synopsis, concept and blurb; answers whether it was stored. */
export const updateBook = action('updateBook');
/** Stores a chapter's name and summary; answers whether it was stored. */
export const updateChapter = action('updateChapter');
/** Stores a scene's status; answers whether it was stored. */
export const updateSceneStatus = action('updateSceneStatus');
/** Stores some of a scene's fields; answers whether they were stored. */
export const updateSceneFields = action('updateScene');
/** Marks a scene's synopsis as out of date with its text, or not. */
export const setSynopsisStale = action('setSynopsisStale');
/** Stores a book's chapters in a new order. */
export const reorderChapters = action('reorderChapters');
/** Stores a chapter's scenes in a new order. */
export const reorderScenes = action('reorderScenes');
/** Moves a scene to a position of another chapter. */
export const moveScene = action('moveScene');
/** Joins scenes into the first; answers whether the merge was made. */
export const mergeScenes = action('mergeScenes');
/** Shows a book's new cover. */
export const setBookCover = action('setBookCover');
/** Selects a book, chapter or scene, or nothing. */
export const selectItem = action('select');
/** Adds an item to the multiple selection, or takes it out. */
export const toggleMultiSelect = action('toggleMultiSelect');
/** Shows an outline preview on the board, or hides it. */
export const setOutlinePreview = action('setOutlinePreview');
/** Applies the outline preview to the book; answers whether it was applied. */
export const acceptOutlinePreview = action('acceptOutlinePreview');
/** Drops the outline preview. */
export const dismissOutlinePreview = action('dismissOutlinePreview');
/** Hides the failure of the Workspace's actions. */
export const clearWorkspaceError = action('clearError');

/** Reads the project's tree when the store holds another project's, or none. */
export function ensureWorkspace(projectId: string) {
  if (store().projectId !== projectId) void store().loadWorkspace(projectId);
}

/** Reads the project's tree when no book is held yet. */
export async function loadWorkspaceOnce(projectId: string) {
  if (store().books.length === 0) await store().loadWorkspace(projectId);
}

/**
 * Runs `work` while the project's tree is read for the board, in a task of its own behind the call, when the page waits
 * for the back end; at once when the tree is held already. Answers the cancel.
 */
export function whileTreeIsRead(work: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const soon = () => {
    timer = setTimeout(work, 0);
  };
  if (store().isLoading) soon();
  else if (store().books.length > 0) {
    work();
    return () => {};
  }
  const stop = timer ? () => {} : useWorkspaceStore.subscribe((state) => {
    if (!state.isLoading) return;
    stop();
    soon();
  });
  return () => {
    stop();
    clearTimeout(timer);
  };
}

/** The held books, chapters and scenes. */
export function heldTree(): WorkspaceData {
  const { books, chapters, scenes } = store();
  return { books, chapters, scenes };
}

/** The held scene of the id. */
export const heldScene = (id: string): Scene | undefined => store().scenes.find((scene) => scene.id === id);

/** The selected item and the items selected with it. */
export function heldSelection(): Pick<WorkspaceState, 'selection' | 'multiSelect'> {
  const { selection, multiSelect } = store();
  return { selection, multiSelect };
}

/** The outline preview shown, or null. */
export const heldOutlinePreview = () => store().outlinePreview;
/** Whether an outline preview waits for the author's answer. */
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
