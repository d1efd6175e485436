// The Editor store's state and the helpers its parts share: the records it holds and how its parts reach it.
import type { StoreApi } from 'zustand';
import { htmlWordCount } from './chapterDocument';
import type { Book, Chapter, Scene } from './manuscript';

export interface SceneContent {
  sceneId: string;
  chapterId: string;
  manuscriptPath: string;
  /** The file's HTML as last read or written. */
  content: string;
  /** The read's failure text when the file could not be read: the scene is shown as an error and never written. */
  unreadable?: string;
}

/** The book's scene files read so far while the rest load behind the open chapter. */
export interface BookProgress {
  read: number;
  total: number;
}

/** A scene or book another view asks the Editor to open, with the search text of a manuscript hit. */
export interface EditorTarget {
  type: 'scene' | 'book';
  id: string;
  searchQuery?: string;
}

/** Where the cursor goes when the chapter is shown again. */
export type CursorIntent = { kind: 'start' | 'keep' | 'last' } | { kind: 'scene'; sceneId: string };

export interface EditorState {
  projectId: string | null;
  bookId: string | null;
  book: Book | null;
  books: Book[];
  chapters: Chapter[];
  scenes: Scene[];
  sceneContents: Record<string, SceneContent>;
  activeChapterId: string | null;
  activeSceneId: string | null;
  isLoading: boolean;
  /** Set while scenes outside the open chapter are still being read. */
  bookProgress: BookProgress | null;
  isSaving: boolean;
  /** A failed load: the page shows its error state. */
  error: string | null;
  /** A failed save: the text stays on screen, still unsaved. */
  saveError: string | null;
  /** Scenes whose write was refused because another writer saved them after this page read them. */
  refusedSceneIds: string[];
  /** Leaving the chapter waits for the author's answer to its refused or failed save. */
  leaveQuestion: boolean;
  /** The search text of a manuscript hit, for the find bar once the chapter is shown. */
  pendingSearch: string | null;
  hasDirtyEdits: boolean;
  refreshedSceneId: string | null;
  cursorIntent: CursorIntent;
  /** Counts requests to show the chapter again (a refresh, a cursor move to a scene). */
  showRequest: number;

  openBook(projectId: string, bookId: string, options?: { preserveScene?: boolean; sceneId?: string }): Promise<void>;
  openScene(projectId: string, sceneId: string): Promise<void>;
  openDefault(projectId: string): Promise<void>;
  setActiveScene(id: string): void;
  setActiveChapter(id: string): void;
  updateChapter(projectId: string, id: string, name: string, summary: string): Promise<void>;
  markDirty(): void;
  /** Writes the changed scenes of the open chapter; answers whether nothing is left unsaved. */
  save(): Promise<boolean>;
  saveFromSplit(projectId: string, split: Record<string, string>): Promise<boolean>;
  addSceneAtPosition(projectId: string, chapterId: string, position: number): Promise<Scene | null>;
  appendScene(): Promise<void>;
  splitAtSelection(): Promise<void>;
  splitSceneContent(projectId: string, chapterId: string, position: number, sourceSceneId: string, beforeHtml: string, afterHtml: string): Promise<Scene | null>;
  splitSceneAroundSelection(
    projectId: string,
    chapterId: string,
    position: number,
    sourceSceneId: string,
    beforeHtml: string,
    selectedHtml: string,
    afterHtml: string,
  ): Promise<Scene | null>;
  switchBook(bookId: string): Promise<void>;
  switchChapter(chapterId: string): Promise<void>;
  goToScene(sceneId: string): Promise<void>;
  refreshSceneContent(projectId: string, sceneId: string): Promise<void>;
  /** Replaces a scene's held HTML after another view wrote its file (a reader note's anchor). */
  replaceSceneContent(sceneId: string, html: string): void;
  /** Opens a target's scene or book; the page shows loading from the call on. */
  openTarget(projectId: string, target: EditorTarget): Promise<void>;
  clearError(): void;
  close(): void;
  /** The author's text of each refused scene goes into a new scene right after it; the refused scene shows the saved text. */
  keepMineAsNewScenes(): Promise<boolean>;
  /** The refused scenes show their saved text again; what the author typed there is let go. */
  takeSavedVersion(): Promise<boolean>;
  /** The author's text of the refused scenes (or, after another failure, of the open chapter) as plain text. */
  unsavedText(): string;
  /** Asks what to do with the failed save before `resume` leaves the chapter. */
  askBeforeLeaving(resume: () => void): void;
  /** Answers the question: the leave goes on once the save no longer stands in the way, or is dropped. */
  answerLeaveQuestion(leave: boolean): void;
}

/** How the parts of the Editor store read and change its state. */
export interface EditorAccess {
  get: () => EditorState;
  set: StoreApi<EditorState>['setState'];
}

export const isFrontMatter = (chapter: Chapter | undefined) => chapter?.chapter_type === 'front_matter';

export function chapterScenes(state: Pick<EditorState, 'scenes'>, chapterId: string | null): Scene[] {
  return state.scenes.filter((scene) => scene.chapter_id === chapterId);
}

// What the store holds while no book is open.
export const noBook = {
  projectId: null,
  bookId: null,
  book: null,
  books: [],
  chapters: [],
  scenes: [],
  sceneContents: {},
  activeChapterId: null,
  activeSceneId: null,
  isLoading: false,
  bookProgress: null,
  isSaving: false,
  error: null,
  saveError: null,
  refusedSceneIds: [],
  leaveQuestion: false,
  pendingSearch: null,
  hasDirtyEdits: false,
  refreshedSceneId: null,
} satisfies Partial<EditorState>;

/** The scenes with the word counts of texts just written or read, as the back end stores them with the file. */
export function withWordCounts(scenes: Scene[], texts: Array<[string, string]>): Scene[] {
  if (texts.length === 0) return scenes;
  const counts = new Map(texts.map(([sceneId, html]) => [sceneId, htmlWordCount(html)]));
  return scenes.map((scene) => (counts.has(scene.id) ? { ...scene, word_count: counts.get(scene.id)! } : scene));
}

/** Scenes of the chapter at or after the position move down to make room for the new ones. */
export function insertScenes(scenes: Scene[], chapterId: string, position: number, created: Scene[]): Scene[] {
  const shifted = scenes.map((scene) =>
    scene.chapter_id === chapterId && scene.sort_order >= position ? { ...scene, sort_order: scene.sort_order + created.length } : scene,
  );
  const others = shifted.filter((scene) => scene.chapter_id !== chapterId);
  const chapter = [...shifted.filter((scene) => scene.chapter_id === chapterId), ...created].sort((a, b) => a.sort_order - b.sort_order);
  // Keep the book's reading order: the chapter's scenes stay where the chapter's first scene stood.
  const firstIndex = scenes.findIndex((scene) => scene.chapter_id === chapterId);
  const result = [...others];
  result.splice(firstIndex < 0 ? result.length : firstIndex, 0, ...chapter);
  return result;
}

