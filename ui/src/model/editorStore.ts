// The open book of the Editor: its chapters, scenes and scene texts, the save rhythm and the scene splits.
// Longer than most: the save rhythm's timers and the scene splits work on the same live document and held
// scene texts, and the Editor's closing flush runs through them.
import type { Editor } from '@tiptap/core';
import { create } from 'zustand';
import { errorMessage } from '../ipc';
import { useFocusStore } from '../base/focusStore';
import { closeReferenceWindows } from '../base/crossWindow';
import { registerProjectViewReset } from '../base/projectViews';
import { flushIndexQueue, queueScenesForIndex } from './indexQueue';
import { useProjectStore } from './projectStore';
import { collectAnchorIds, renameAnchor } from './noteAnchors';
import * as notesApi from './readerApi';
import { breakSceneIds, fragmentHtml, htmlWordCount, splitChapter } from './chapterDocument';
import { useDiffStore } from './diffStore';
import * as api from './editorApi';
import { booksInOrder, isLockedStatus, type Book, type Chapter, type Scene, type WorkspaceData } from './manuscript';
import { registerPendingSave } from '../base/pendingSaves';
import { executeWhenRegistered } from '../base/commands';
import { sceneStamp } from './sceneStamp';

/** Quiet time after the last edit before the changed scenes are written. */
export const SAVE_DELAY_MS = 3000;
/** Quiet time before the document is checked for scenes whose break was removed. */
export const DELETED_SCENE_CHECK_MS = 500;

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

/** The Editor page's command that opens a target; run before the page is shown, it waits for the page. */
export const OPEN_IN_EDITOR = 'editor.openTarget';

export const openInEditor = (target: EditorTarget) => executeWhenRegistered(OPEN_IN_EDITOR, target);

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
}

// Outside the observable state: the live editor, the timers, and the HTML each scene had when shown.
let editor: Editor | null = null;
let saveTimer: ReturnType<typeof setTimeout> | null = null;
let deletedCheckTimer: ReturnType<typeof setTimeout> | null = null;
let editGeneration = 0;
let saving: Promise<boolean> | null = null;
// Counts book loads; a read of an earlier load is dropped.
let loadGeneration = 0;
/** Read results wait this long at most before they reach the store together. */
const READ_BATCH_MS = 100;
const shownHtml = new Map<string, string>();

// The unsaved chapter of an editor that went away (the page was left mid-save), still to be written.
let detachedSplit: Record<string, string> | null = null;

export function attachEditor(next: Editor | null): void {
  if (!next && editor && !editor.isDestroyed && useEditorStore.getState().hasDirtyEdits) {
    const state = useEditorStore.getState();
    const first = chapterScenes(state, state.activeChapterId)[0];
    if (first) detachedSplit = splitChapter(editor.state.doc, first.id);
  }
  if (next) detachedSplit = null;
  editor = next;
}

export function currentEditor(): Editor | null {
  return editor;
}

/** Records the scenes' HTML as the document shows them, so an unedited scene is never rewritten. */
export function recordShownScenes(split: Record<string, string>): void {
  for (const [sceneId, html] of Object.entries(split)) shownHtml.set(sceneId, html);
}

export function cancelSaveTimers(): void {
  if (saveTimer) clearTimeout(saveTimer);
  if (deletedCheckTimer) clearTimeout(deletedCheckTimer);
  saveTimer = null;
  deletedCheckTimer = null;
}

export const isFrontMatter = (chapter: Chapter | undefined) => chapter?.chapter_type === 'front_matter';

export function chapterScenes(state: Pick<EditorState, 'scenes'>, chapterId: string | null): Scene[] {
  return state.scenes.filter((scene) => scene.chapter_id === chapterId);
}

/** Drops empty paragraphs at the end of an earlier part, keeping one at least. */
function trimTrailingEmpty(html: string): string {
  let result = html;
  while (result.endsWith('<p></p>') && result.length > '<p></p>'.length) result = result.slice(0, -'<p></p>'.length);
  return result || '<p></p>';
}

function trimLeadingEmpty(html: string): string {
  let result = html;
  while (result.startsWith('<p></p>') && result.length > '<p></p>'.length) result = result.slice('<p></p>'.length);
  return result || '<p></p>';
}

const isEmptyPart = (html: string) => html === '' || html === '<p></p>';

const hasAssignments = (scene: Scene) =>
  (scene.character_ids && scene.character_ids !== '[]') ||
  (scene.item_ids && scene.item_ids !== '[]') ||
  scene.pov_character_id ||
  scene.location_id ||
  scene.event_id ||
  (scene.tags && scene.tags !== '[]');

// What the store holds while no book is open.
const noBook = {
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
  pendingSearch: null,
  hasDirtyEdits: false,
  refreshedSceneId: null,
} satisfies Partial<EditorState>;

export const useEditorStore = create<EditorState>()((set, get) => {
  const projectOf = () => get().projectId;

  /** Reads scene files, a few at a time; a file that cannot be read is held as unreadable with the failure's text. */
  const readScenes = async (projectId: string, scenes: Scene[]) => {
    const read = await api.mapBounded(scenes, api.SCENE_READS_IN_FLIGHT, (scene) =>
      api.readSceneText(projectId, scene).then(
        (content): SceneContent => ({ sceneId: scene.id, chapterId: scene.chapter_id, manuscriptPath: scene.manuscript_path, content }),
        (error): SceneContent => ({
          sceneId: scene.id,
          chapterId: scene.chapter_id,
          manuscriptPath: scene.manuscript_path,
          content: '',
          unreadable: errorMessage(error),
        }),
      ),
    );
    return Object.fromEntries(read.map((held) => [held.sceneId, held]));
  };

  /**
   * Reads the book and the files of the chapter that opens first (the requested scene's, else the default);
   * answers the new state without setting it, and the scenes still to read.
   */
  const loadBook = async (projectId: string, bookId: string, data: WorkspaceData | undefined, sceneId: string | null) => {
    const { workspace, book, chapters, scenes } = await api.readBookOutline(projectId, bookId, data);
    const requested = sceneId ? scenes.find((scene) => scene.id === sceneId) : undefined;
    const active = requested ?? defaultScene(chapters, scenes);
    const activeChapterId = active?.chapter_id ?? chapters[0]?.id ?? null;
    const sceneContents = await readScenes(projectId, scenes.filter((scene) => scene.chapter_id === activeChapterId));
    const rest = scenes.filter((scene) => scene.chapter_id !== activeChapterId);
    return { book, books: booksInOrder(workspace), chapters, scenes, sceneContents, requested, active, activeChapterId, rest };
  };

  /** Adds read scenes the store does not hold yet (a scene read since or removed meanwhile stays as it is). */
  const holdRead = (read: Record<string, SceneContent>) => {
    set((state) => {
      const known = new Set(state.scenes.map((scene) => scene.id));
      const fresh = Object.values(read).filter((held) => known.has(held.sceneId) && !state.sceneContents[held.sceneId]);
      if (fresh.length === 0) return {};
      return { sceneContents: { ...state.sceneContents, ...Object.fromEntries(fresh.map((held) => [held.sceneId, held])) } };
    });
  };

  /** Reads the scenes outside the open chapter behind it, counting progress, until another book load starts. */
  const readRest = async (projectId: string, generation: number, rest: Scene[], total: number) => {
    let read = total - rest.length;
    let batch: Record<string, SceneContent> = {};
    let flushedAt = performance.now();
    const flush = () => {
      if (generation !== loadGeneration) return;
      holdRead(batch);
      batch = {};
      flushedAt = performance.now();
      set({ bookProgress: read >= total ? null : { read, total } });
    };
    await api.mapBounded(rest, api.SCENE_READS_IN_FLIGHT, async (scene) => {
      if (generation !== loadGeneration) return;
      if (!get().sceneContents[scene.id]) Object.assign(batch, await readScenes(projectId, [scene]));
      read += 1;
      if (performance.now() - flushedAt >= READ_BATCH_MS) flush();
    });
    flush();
  };

  /** Reads the chapter's scenes that are not held yet, before the chapter is shown. */
  const readChapter = async (chapterId: string) => {
    const projectId = get().projectId;
    const missing = chapterScenes(get(), chapterId).filter((scene) => !get().sceneContents[scene.id]);
    if (!projectId || missing.length === 0) return;
    holdRead(await readScenes(projectId, missing));
  };

  const defaultScene = (chapters: Chapter[], scenes: Scene[]) => {
    const regular = chapters.find((chapter) => !isFrontMatter(chapter)) ?? chapters[0];
    return scenes.find((scene) => scene.chapter_id === regular?.id) ?? null;
  };

  /** Writes over the text this page last read or wrote only: another writer's save is refused, never overwritten. */
  const writeFile = (projectId: string, sceneId: string, html: string) => {
    const held = get().sceneContents[sceneId];
    const path = held?.manuscriptPath ?? get().scenes.find((s) => s.id === sceneId)?.manuscript_path ?? '';
    return api.writeManuscript(projectId, path, html, held ? sceneStamp(held.content) : undefined);
  };

  const scheduleSave = () => {
    if (saveTimer) clearTimeout(saveTimer);
    saveTimer = null;
    const state = get();
    if (useDiffStore.getState().active || isLockedStatus(state.book?.status) || !state.hasDirtyEdits) return;
    saveTimer = setTimeout(async () => {
      saveTimer = null;
      if (await get().save()) useProjectStore.getState().scheduleArchiveSave();
    }, SAVE_DELAY_MS);
  };

  /** Scenes other than the first whose break was removed are merged into the scene before and deleted. */
  const checkDeletedScenes = async (): Promise<boolean> => {
    if (deletedCheckTimer) clearTimeout(deletedCheckTimer);
    deletedCheckTimer = null;
    const state = get();
    const projectId = state.projectId;
    if (!editor || !projectId) return true;
    const scenes = chapterScenes(state, state.activeChapterId);
    if (scenes.length < 2) return true;
    const standing = new Set(breakSceneIds(editor.state.doc));
    const deleted = scenes.slice(1).filter((scene) => !standing.has(scene.id));
    if (deleted.length === 0) return true;
    const split = splitChapter(editor.state.doc, scenes[0].id);
    const kept = Object.entries(split).filter(([sceneId]) => scenes.some((s) => s.id === sceneId) && !state.sceneContents[sceneId]?.unreadable);
    // The merged text is written before any scene goes, so a failed write loses nothing.
    const results = await Promise.allSettled(kept.map(([sceneId, html]) => writeFile(projectId, sceneId, html)));
    const failure = results.find((result) => result.status === 'rejected');
    if (failure) {
      set({ saveError: errorMessage((failure as PromiseRejectedResult).reason) });
      return false;
    }
    for (const [sceneId, html] of kept) shownHtml.set(sceneId, html);
    const deletedIds = new Set(deleted.map((scene) => scene.id));
    set((current) => {
      const sceneContents = { ...current.sceneContents };
      for (const [sceneId, html] of kept) sceneContents[sceneId] = { ...sceneContents[sceneId], content: html };
      for (const id of deletedIds) delete sceneContents[id];
      return {
        scenes: withWordCounts(current.scenes.filter((scene) => !deletedIds.has(scene.id)), kept),
        sceneContents,
        hasDirtyEdits: false,
        saveError: null,
        cursorIntent: { kind: 'keep' },
        activeSceneId: current.activeSceneId && deletedIds.has(current.activeSceneId) ? scenes[0].id : current.activeSceneId,
      };
    });
    for (const scene of deleted) {
      await api.deleteScene(projectId, scene.id, scene.chapter_id).catch(() => {});
      if (scene.manuscript_path) await api.deleteManuscript(projectId, scene.manuscript_path).catch(() => {});
    }
    return true;
  };

  const saveNow = async (): Promise<boolean> => {
    const state = get();
    const projectId = state.projectId;
    if (!state.hasDirtyEdits || !projectId || isLockedStatus(state.book?.status)) return true;
    if (!editor) {
      if (!detachedSplit) return true;
      const saved = await get().saveFromSplit(projectId, detachedSplit);
      if (saved) detachedSplit = null;
      return saved;
    }
    const scenes = chapterScenes(state, state.activeChapterId);
    if (scenes.length === 0) return true;
    const expected = scenes.map((scene) => scene.id);
    const found = new Set([scenes[0].id, ...breakSceneIds(editor.state.doc)]);
    if (found.size !== expected.length || expected.some((id) => !found.has(id))) {
      // Breaks the program removed (an accepted rewrite): their scenes are merged and deleted now.
      if ([...found].every((id) => expected.includes(id))) return checkDeletedScenes();
      console.error("[Editor] Save aborted: document scene IDs don't match active chapter. Expected:", expected, 'Found:', [...found]);
      return false;
    }
    return get().saveFromSplit(projectId, splitChapter(editor.state.doc, scenes[0].id));
  };

  /** Leaves the open chapter only when what was typed is stored. */
  const saveBeforeLeaving = async () => {
    cancelSaveTimers();
    const saved = await get().save();
    if (saved) void flushIndexQueue();
    return saved;
  };

  /** Answers the load's number, which a later load replaces. */
  const startLoad = () => {
    loadGeneration += 1;
    set({ isLoading: true, bookProgress: null, error: null });
    return loadGeneration;
  };

  const openLoaded = (projectId: string, loaded: Awaited<ReturnType<typeof loadBook>>, started: number) => {
    // A later open has started meanwhile: it shows its own book.
    if (started !== loadGeneration) return;
    shownHtml.clear();
    const { requested, active, activeChapterId, rest, ...held } = loaded;
    set({
      projectId,
      bookId: loaded.book.id,
      ...held,
      activeChapterId,
      activeSceneId: active?.id ?? null,
      isLoading: false,
      bookProgress: rest.length > 0 ? { read: loaded.scenes.length - rest.length, total: loaded.scenes.length } : null,
      error: null,
      saveError: null,
      hasDirtyEdits: false,
      cursorIntent: requested ? { kind: 'scene', sceneId: requested.id } : { kind: 'start' },
      showRequest: get().showRequest + 1,
    });
    useFocusStore.getState().setFocus(loaded.book.id, activeChapterId, active?.id ?? null);
    if (rest.length > 0) void readRest(projectId, started, rest, loaded.scenes.length);
  };

  return {
    ...noBook,
    cursorIntent: { kind: 'start' },
    showRequest: 0,

    async openBook(projectId, bookId, options = {}) {
      if (!(await saveBeforeLeaving())) return;
      const keep = options.preserveScene ? get().activeSceneId : null;
      const started = startLoad();
      try {
        openLoaded(projectId, await loadBook(projectId, bookId, undefined, options.sceneId ?? keep), started);
      } catch (error) {
        if (started === loadGeneration) set({ isLoading: false, error: errorMessage(error) });
      }
    },

    async openScene(projectId, sceneId) {
      if (!(await saveBeforeLeaving())) return;
      const started = startLoad();
      try {
        const data = await api.getWorkspaceData(projectId);
        const scene = data.scenes.find((candidate) => candidate.id === sceneId);
        if (!scene) {
          const book = booksInOrder(data).find((b) => !isLockedStatus(b.status)) ?? booksInOrder(data)[0];
          if (!book) throw new Error('No books in project');
          openLoaded(projectId, await loadBook(projectId, book.id, data, null), started);
          return;
        }
        const chapter = data.chapters.find((candidate) => candidate.id === scene.chapter_id);
        if (!chapter) throw new Error('Chapter not found');
        openLoaded(projectId, await loadBook(projectId, chapter.book_id, data, sceneId), started);
      } catch (error) {
        if (started === loadGeneration) set({ isLoading: false, error: errorMessage(error) });
      }
    },

    async openDefault(projectId) {
      if (!(await saveBeforeLeaving())) return;
      const started = startLoad();
      try {
        const data = await api.getWorkspaceData(projectId);
        const books = booksInOrder(data);
        const book = books.find((b) => !isLockedStatus(b.status)) ?? books[0];
        if (!book) throw new Error('No books in project');
        openLoaded(projectId, await loadBook(projectId, book.id, data, null), started);
      } catch (error) {
        if (started === loadGeneration) set({ isLoading: false, error: errorMessage(error) });
      }
    },

    setActiveScene(id) {
      if (get().activeSceneId === id) return;
      set({ activeSceneId: id });
      useFocusStore.getState().setFocus(get().bookId, get().activeChapterId, id);
    },

    setActiveChapter(id) {
      const first = get().scenes.find((scene) => scene.chapter_id === id);
      set({ activeChapterId: id, activeSceneId: first?.id ?? null, cursorIntent: { kind: 'start' } });
      useFocusStore.getState().setFocus(get().bookId, id, first?.id ?? null);
    },

    async updateChapter(projectId, id, name, summary) {
      try {
        await api.updateChapter(projectId, id, name, summary);
        set((state) => ({ chapters: state.chapters.map((c) => (c.id === id ? { ...c, name, summary } : c)) }));
      } catch (error) {
        set({ saveError: errorMessage(error) });
      }
    },

    markDirty() {
      editGeneration += 1;
      if (!get().hasDirtyEdits) set({ hasDirtyEdits: true });
      if (deletedCheckTimer) clearTimeout(deletedCheckTimer);
      deletedCheckTimer = setTimeout(() => void checkDeletedScenes(), DELETED_SCENE_CHECK_MS);
      scheduleSave();
    },

    async save() {
      // One save at a time: a later request waits for the running one and then saves what is left.
      while (saving) await saving;
      saving = saveNow();
      try {
        return await saving;
      } finally {
        saving = null;
      }
    },

    async saveFromSplit(projectId, split) {
      const generation = editGeneration;
      const held = get().sceneContents;
      const changed = Object.entries(split).filter(
        ([sceneId, html]) => held[sceneId] && !held[sceneId].unreadable && (shownHtml.get(sceneId) ?? held[sceneId].content) !== html,
      );
      if (changed.length === 0) {
        if (generation === editGeneration) set({ hasDirtyEdits: false, saveError: null });
        return true;
      }
      set({ isSaving: true });
      const results = await Promise.allSettled(changed.map(([sceneId, html]) => writeFile(projectId, sceneId, html)));
      const written = changed.filter((_, index) => results[index].status === 'fulfilled');
      const failure = results.find((result) => result.status === 'rejected') as PromiseRejectedResult | undefined;
      const scenes = get().scenes;
      const writtenScenes = written.map(([sceneId]) => scenes.find((s) => s.id === sceneId)).filter((s): s is Scene => !!s);
      const toModified = writtenScenes.filter((scene) => scene.status === 'clean');
      const toStale = writtenScenes.filter((scene) => scene.synopsis.trim() !== '' && !scene.synopsis_stale);
      // The text is stored; a failed status update only leaves the scene's review mark behind.
      await Promise.allSettled(toModified.map((scene) => api.updateSceneStatus(projectId, scene.id, 'modified'))).then(logFailures);
      await Promise.allSettled(toStale.map((scene) => api.setSynopsisStale(projectId, scene.id, true))).then(logFailures);
      queueScenesForIndex(projectId, writtenScenes.map((scene) => scene.id));
      for (const [sceneId, html] of written) shownHtml.set(sceneId, html);
      const modifiedIds = new Set(toModified.map((s) => s.id));
      const staleIds = new Set(toStale.map((s) => s.id));
      set((state) => {
        const sceneContents = { ...state.sceneContents };
        for (const [sceneId, html] of written) sceneContents[sceneId] = { ...sceneContents[sceneId], content: html };
        return {
          sceneContents,
          scenes: withWordCounts(
            state.scenes.map((scene) =>
              modifiedIds.has(scene.id) || staleIds.has(scene.id)
                ? { ...scene, status: modifiedIds.has(scene.id) ? 'modified' : scene.status, synopsis_stale: scene.synopsis_stale || staleIds.has(scene.id) }
                : scene,
            ),
            written,
          ),
          isSaving: false,
          saveError: failure ? errorMessage(failure.reason) : null,
          hasDirtyEdits: failure ? true : generation === editGeneration ? false : state.hasDirtyEdits,
        };
      });
      return !failure;
    },

    async addSceneAtPosition(projectId, chapterId, position) {
      try {
        const scene = await api.insertSceneAt(projectId, chapterId, position);
        set((state) => ({
          scenes: insertScenes(state.scenes, chapterId, position, [scene]),
          sceneContents: {
            ...state.sceneContents,
            [scene.id]: { sceneId: scene.id, chapterId, manuscriptPath: scene.manuscript_path, content: '' },
          },
        }));
        return scene;
      } catch (error) {
        set({ saveError: errorMessage(error) });
        return null;
      }
    },

    async appendScene() {
      const state = get();
      const projectId = state.projectId;
      if (!projectId || !state.activeChapterId || isLockedStatus(state.book?.status)) return;
      if (!(await saveBeforeLeaving())) return;
      const count = chapterScenes(get(), state.activeChapterId).length;
      const scene = await get().addSceneAtPosition(projectId, state.activeChapterId, count);
      if (scene) set({ activeSceneId: scene.id, cursorIntent: { kind: 'last' } });
    },

    async splitAtSelection() {
      const state = get();
      const projectId = state.projectId;
      if (!editor || !projectId || !state.activeChapterId || isLockedStatus(state.book?.status)) return;
      const doc = editor.state.doc;
      const { from, to, empty } = editor.state.selection;
      const size = doc.content.size;
      if (!empty && from <= 1 && to >= size - 1) return;
      const scenes = chapterScenes(state, state.activeChapterId);
      const breaks: Array<{ id: string; pos: number; end: number }> = [];
      doc.forEach((node, offset) => {
        if (node.type.name === 'sceneBreak') breaks.push({ id: String(node.attrs.sceneId), pos: offset, end: offset + node.nodeSize });
      });
      const before = breaks.filter((b) => b.end <= from);
      const sourceId = before.length ? before[before.length - 1].id : scenes[0].id;
      const index = scenes.findIndex((scene) => scene.id === sourceId);
      if (index < 0) return;
      const sceneFrom = before.length ? before[before.length - 1].end : 0;
      const sceneTo = breaks.find((b) => b.pos >= to)?.pos ?? size;
      // Positions are read before the save; a save does not change the document.
      if (!(await saveBeforeLeaving())) return;
      const html = (a: number, b: number) => (b > a ? sliceHtml(a, b) : '');
      const chapterId = state.activeChapterId;
      let created: Scene | null;
      if (!empty) {
        const partBefore = trimTrailingEmpty(html(sceneFrom, from));
        const selected = trimLeadingEmpty(trimTrailingEmpty(html(from, to)));
        const after = trimLeadingEmpty(html(to, sceneTo));
        created = isEmptyPart(after)
          ? await get().splitSceneContent(projectId, chapterId, index + 1, sourceId, partBefore, selected)
          : await get().splitSceneAroundSelection(projectId, chapterId, index + 1, sourceId, partBefore, selected, after);
      } else {
        if (from <= 1) return;
        if (from >= size - 1) {
          created = await get().addSceneAtPosition(projectId, chapterId, index + 1);
        } else {
          const partBefore = trimTrailingEmpty(html(sceneFrom, from));
          const after = trimLeadingEmpty(html(from, sceneTo));
          created = isEmptyPart(after)
            ? await get().addSceneAtPosition(projectId, chapterId, index + 1)
            : await get().splitSceneContent(projectId, chapterId, index + 1, sourceId, partBefore, after);
        }
      }
      if (created) set({ activeSceneId: created.id, cursorIntent: { kind: 'keep' } });
    },

    async splitSceneContent(projectId, chapterId, position, sourceSceneId, beforeHtml, afterHtml) {
      return splitInto(projectId, chapterId, position, sourceSceneId, beforeHtml, [afterHtml], '[splitSceneContent] Failed to migrate note');
    },

    async splitSceneAroundSelection(projectId, chapterId, position, sourceSceneId, beforeHtml, selectedHtml, afterHtml) {
      return splitInto(
        projectId,
        chapterId,
        position,
        sourceSceneId,
        beforeHtml,
        [selectedHtml, afterHtml],
        '[splitSceneAroundSelection] Failed to migrate note',
      );
    },

    async switchBook(bookId) {
      const projectId = projectOf();
      if (!projectId) return;
      if (!(await saveBeforeLeaving())) return;
      await useProjectStore.getState().createSnapshot('Auto-snapshot: switched book');
      void closeReferenceWindows();
      await get().openBook(projectId, bookId);
    },

    async switchChapter(chapterId) {
      const leaving = get().chapters.find((chapter) => chapter.id === get().activeChapterId);
      if (!(await saveBeforeLeaving())) return;
      if (!leaving) await useProjectStore.getState().createSnapshot('Auto-snapshot: chapter switch');
      else if (leaving.name) await useProjectStore.getState().createSnapshot(`Auto-snapshot: ${leaving.name}`);
      await readChapter(chapterId);
      get().setActiveChapter(chapterId);
    },

    async goToScene(sceneId) {
      const scene = get().scenes.find((candidate) => candidate.id === sceneId);
      if (!scene) return;
      if (scene.chapter_id !== get().activeChapterId) {
        if (!(await saveBeforeLeaving())) return;
        await readChapter(scene.chapter_id);
        set({ activeChapterId: scene.chapter_id });
      }
      set({ activeSceneId: sceneId, cursorIntent: { kind: 'scene', sceneId }, showRequest: get().showRequest + 1 });
      useFocusStore.getState().setFocus(get().bookId, scene.chapter_id, sceneId);
    },

    async refreshSceneContent(projectId, sceneId) {
      const held = get().sceneContents[sceneId];
      if (!held) return;
      // Showing the chapter again must not drop what was typed since the last save.
      if (held.chapterId === get().activeChapterId && !(await get().save())) return;
      try {
        const content = await api.readManuscript(projectId, held.manuscriptPath);
        shownHtml.delete(sceneId);
        set((state) => ({
          sceneContents: { ...state.sceneContents, [sceneId]: { ...held, content, unreadable: undefined } },
          scenes: withWordCounts(
            state.scenes.map((scene) => (scene.id === sceneId ? { ...scene, status: 'ai_updated' } : scene)),
            [[sceneId, content]],
          ),
          refreshedSceneId: sceneId,
          cursorIntent: { kind: 'keep' },
          showRequest: held.chapterId === state.activeChapterId ? state.showRequest + 1 : state.showRequest,
        }));
      } catch (error) {
        console.error('[Editor] refreshSceneContent failed:', error);
      }
    },

    replaceSceneContent(sceneId, html) {
      const held = get().sceneContents[sceneId];
      if (!held) return;
      shownHtml.delete(sceneId);
      set((state) => ({
        sceneContents: { ...state.sceneContents, [sceneId]: { ...held, content: html, unreadable: undefined } },
        scenes: withWordCounts(state.scenes, [[sceneId, html]]),
        cursorIntent: { kind: 'keep' },
        showRequest: held.chapterId === state.activeChapterId && !state.hasDirtyEdits ? state.showRequest + 1 : state.showRequest,
      }));
    },

    async openTarget(projectId, target) {
      const generation = loadGeneration;
      set({ isLoading: true, error: null, ...(target.searchQuery ? { pendingSearch: target.searchQuery } : {}) });
      if (target.type === 'scene') await get().openScene(projectId, target.id);
      else await get().openBook(projectId, target.id);
      // The open stopped before loading (the open chapter could not be saved): the chapter stays shown.
      if (generation === loadGeneration) set({ isLoading: false });
    },
    clearError: () => set({ error: null }),

    close() {
      loadGeneration += 1;
      cancelSaveTimers();
      shownHtml.clear();
      detachedSplit = null;
      set(noBook);
    },
  };

  /** The document's HTML between two positions, as whole blocks. */
  function sliceHtml(from: number, to: number): string {
    return fragmentHtml(editor!.schema, editor!.state.doc.slice(from, to).content);
  }

  /**
   * Creates one scene per later part after the source, copying its assignments, then moves the notes
   * anchored in each part and writes the new files; the source is shortened last, so a failure part-way
   * leaves the whole text in the source.
   */
  async function splitInto(
    projectId: string,
    chapterId: string,
    position: number,
    sourceSceneId: string,
    beforeHtml: string,
    parts: string[],
    failureLog: string,
  ): Promise<Scene | null> {
    const source = get().scenes.find((scene) => scene.id === sourceSceneId);
    if (!source) return null;
    try {
      const needsNotes = parts.some((part) => collectAnchorIds(part).size > 0);
      const notes = needsNotes ? await notesApi.getNotesForScene(projectId, sourceSceneId).catch(() => []) : [];
      const created: Scene[] = [];
      for (let index = 0; index < parts.length; index += 1) {
        created.push(await api.insertSceneAt(projectId, chapterId, position + index));
      }
      if (hasAssignments(source)) {
        for (const scene of created) await api.copySceneAssignments(projectId, scene.id, source);
      }
      const keptInSource = collectAnchorIds(beforeHtml);
      const moved: string[] = [];
      const texts = [...parts];
      for (let index = 0; index < parts.length; index += 1) {
        const anchored = collectAnchorIds(texts[index]);
        for (const note of notes.filter((n) => anchored.has(n.id))) {
          try {
            const copy = await notesApi.addNote(
              projectId,
              created[index].id,
              note.note_type,
              note.color,
              note.content,
              note.anchor_text,
              note.anchor_offset,
              note.anchor_length,
            );
            texts[index] = renameAnchor(texts[index], note.id, copy.id);
            if (!keptInSource.has(note.id)) moved.push(note.id);
          } catch (error) {
            console.error(failureLog, error);
          }
        }
        await api.writeManuscript(projectId, created[index].manuscript_path, texts[index]);
      }
      const sourceHeld = get().sceneContents[sourceSceneId];
      await api.writeManuscript(projectId, source.manuscript_path, beforeHtml, sourceHeld ? sceneStamp(sourceHeld.content) : undefined);
      for (const id of moved) await notesApi.deleteNote(projectId, id).catch((error) => console.error(failureLog, error));
      shownHtml.set(sourceSceneId, beforeHtml);
      created.forEach((scene, index) => shownHtml.set(scene.id, texts[index]));
      set((state) => {
        const sceneContents = { ...state.sceneContents, [sourceSceneId]: { ...state.sceneContents[sourceSceneId], content: beforeHtml } };
        created.forEach((scene, index) => {
          sceneContents[scene.id] = { sceneId: scene.id, chapterId, manuscriptPath: scene.manuscript_path, content: texts[index] };
        });
        const scenes = withWordCounts(
          insertScenes(state.scenes, chapterId, position, created).map((scene) =>
            scene.id === sourceSceneId && scene.synopsis.trim() !== '' ? { ...scene, synopsis_stale: true } : scene,
          ),
          [[sourceSceneId, beforeHtml], ...created.map((scene, index): [string, string] => [scene.id, texts[index]])],
        );
        return { scenes, sceneContents, hasDirtyEdits: false, saveError: null };
      });
      return created[0];
    } catch (error) {
      set({ saveError: errorMessage(error) });
      return null;
    }
  }
});

function logFailures(results: PromiseSettledResult<unknown>[]) {
  for (const result of results) if (result.status === 'rejected') console.error('[Editor] Scene status update failed:', result.reason);
}

/** The scenes with the word counts of texts just written or read, as the back end stores them with the file. */
function withWordCounts(scenes: Scene[], texts: Array<[string, string]>): Scene[] {
  if (texts.length === 0) return scenes;
  const counts = new Map(texts.map(([sceneId, html]) => [sceneId, htmlWordCount(html)]));
  return scenes.map((scene) => (counts.has(scene.id) ? { ...scene, word_count: counts.get(scene.id)! } : scene));
}

/** Scenes of the chapter at or after the position move down to make room for the new ones. */
function insertScenes(scenes: Scene[], chapterId: string, position: number, created: Scene[]): Scene[] {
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

registerProjectViewReset(() => useEditorStore.getState().close());

// The open chapter's unsaved text is one of the window's pending saves while it lasts.
const unsaved = (state: EditorState) => state.hasDirtyEdits || state.isSaving;
let withdrawPendingSave: (() => void) | null = null;
useEditorStore.subscribe((state) => {
  if (unsaved(state) && !withdrawPendingSave) {
    withdrawPendingSave = registerPendingSave({
      pending: () => unsaved(useEditorStore.getState()),
      async flush() {
        cancelSaveTimers();
        if (!(await useEditorStore.getState().save())) throw useEditorStore.getState().saveError ?? 'The chapter was not saved.';
      },
    });
  } else if (!unsaved(state) && withdrawPendingSave) {
    withdrawPendingSave();
    withdrawPendingSave = null;
  }
});

export const isBookLocked = (book: Book | null) => isLockedStatus(book?.status);
