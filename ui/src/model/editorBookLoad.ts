// Loading a book into the Editor store: the chapter that opens first is read before it is shown, the rest
// of the book's scene files behind it, a few at a time, with the progress counted. A later load replaces
// an earlier one, whose reads are then dropped. Where the project's tree is already held (by the Workspace), the
// files of the chapter it says will open are read while the book's outline is still on its way.
import { errorMessage } from '../ipc';
import { useFocusStore } from '../base/focusStore';
import { afterPaint } from '../base/idle';
import * as api from './editorApi';
import { chapterScenes, isFrontMatter, type EditorAccess, type SceneContent } from './editorState';
import type { SaveRhythm } from './editorSaveRhythm';
import { bookContents, booksInOrder, type Chapter, type Scene, type WorkspaceData } from './manuscript';
import { readManuscript } from '../ipc/calls';

/** Read results wait this long at most before they reach the store together. */
const READ_BATCH_MS = 100;

/** The wait for a frame before the rest of the book is read, in a page that paints none. */
const HIDDEN_READ_WAIT_MS = 100;

/** The project's tree as another view holds it, if it holds that project's. */
type HeldOutline = (projectId: string) => WorkspaceData | null;
let heldOutline: HeldOutline = () => null;

/** Lets the Editor's loads read ahead from the tree another view holds. */
export function provideHeldOutline(provide: HeldOutline) {
  heldOutline = provide;
}

/** The book and scene a load will open, chosen from a tree; null where it cannot tell. */
export type OpenChoice = (tree: WorkspaceData) => { bookId: string; sceneId: string | null } | null;

/** The Editor's book loading: the opening chapter first, the other scene files behind it, a few at a time. */
export function createBookLoader({ get, set }: EditorAccess, rhythm: SaveRhythm) {
  // Counts book loads; a read of an earlier load is dropped.
  let loadGeneration = 0;

  // The reads started ahead of the outline, by file, with the project they read; each settles with its text or
  // its failure, which the load that takes it reports.
  let ahead = { projectId: '', reads: new Map<string, Promise<{ text: string } | { failure: unknown }>>() };

  const defaultScene = (chapters: Chapter[], scenes: Scene[]) => {
    const regular = chapters.find((chapter) => !isFrontMatter(chapter)) ?? chapters[0];
    return scenes.find((scene) => scene.chapter_id === regular?.id) ?? null;
  };

  /** The chapter that opens first: the requested scene's, else the default scene's. */
  const openingChapter = (chapters: Chapter[], scenes: Scene[], sceneId: string | null) => {
    const requested = sceneId ? scenes.find((scene) => scene.id === sceneId) : undefined;
    const active = requested ?? defaultScene(chapters, scenes);
    return { requested, active, activeChapterId: active?.chapter_id ?? chapters[0]?.id ?? null };
  };

  /** A scene's file text, from the read started ahead when there is one. */
  const sceneText = (projectId: string, scene: Scene) => {
    const early = projectId === ahead.projectId ? ahead.reads.get(scene.manuscript_path) : undefined;
    if (!early) return api.readSceneText(projectId, scene);
    ahead.reads.delete(scene.manuscript_path);
    return early.then((read) => {
      if ('failure' in read) throw read.failure;
      return read.text;
    });
  };

  /** Reads scene files, a few at a time; a file that cannot be read is held as unreadable with the failure's text. */
  const readScenes = async (projectId: string, scenes: Scene[]) => {
    const read = await api.mapBounded(scenes, api.SCENE_READS_IN_FLIGHT, (scene) =>
      sceneText(projectId, scene).then(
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
    const mine = ahead;
    try {
      const { workspace, book, chapters, scenes } = await api.readBookOutline(projectId, bookId, data);
      const { requested, active, activeChapterId } = openingChapter(chapters, scenes, sceneId);
      const sceneContents = await readScenes(projectId, scenes.filter((scene) => scene.chapter_id === activeChapterId));
      const rest = scenes.filter((scene) => scene.chapter_id !== activeChapterId);
      return { book, books: booksInOrder(workspace), chapters, scenes, sceneContents, requested, active, activeChapterId, rest };
    } finally {
      // The held tree may have been out of date: what was read ahead for other files is dropped.
      if (ahead === mine) dropAhead();
    }
  };

  const dropAhead = () => {
    ahead = { projectId: '', reads: new Map() };
  };

  /** Starts reading the files of the chapter the held tree says will open, before the load reads the outline. */
  const readAhead = (projectId: string, choose: OpenChoice) => {
    const tree = heldOutline(projectId);
    const choice = tree && choose(tree);
    ahead = { projectId, reads: new Map() };
    if (!tree || !choice || !tree.books.some((book) => book.id === choice.bookId)) return;
    const { chapters, scenes } = bookContents(tree, choice.bookId);
    const { activeChapterId } = openingChapter(chapters, scenes, choice.sceneId);
    const files = scenes.filter((scene) => scene.chapter_id === activeChapterId && scene.manuscript_path).map((scene) => scene.manuscript_path);
    const reads = api.startBounded(files, api.SCENE_READS_IN_FLIGHT, (manuscriptPath) =>
      readManuscript({ projectId, manuscriptPath }).then(
        (text) => ({ text }),
        (failure: unknown) => ({ failure }),
      ),
    );
    files.forEach((file, index) => ahead.reads.set(file, reads[index]));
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
      if (!get().sceneContents[scene.id]) {
        // Into the batch that is open once the read is in: an earlier one may have reached the store meanwhile.
        const read = await readScenes(projectId, [scene]);
        Object.assign(batch, read);
      }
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

  /** Answers the load's number, which a later load replaces. */
  const startLoad = () => {
    loadGeneration += 1;
    dropAhead();
    set({ isLoading: true, bookProgress: null, error: null });
    return loadGeneration;
  };

  const openLoaded = (projectId: string, loaded: Awaited<ReturnType<typeof loadBook>>, started: number) => {
    // A later open has started meanwhile: it shows its own book.
    if (started !== loadGeneration) return;
    rhythm.shown.clear();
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
      refusedSceneIds: [],
      hasDirtyEdits: false,
      cursorIntent: requested ? { kind: 'scene', sceneId: requested.id } : { kind: 'start' },
      showRequest: get().showRequest + 1,
    });
    useFocusStore.getState().setFocus(loaded.book.id, activeChapterId, active?.id ?? null);
    // Behind the chapter's first paint: starting the reads costs the page's own time too.
    if (rest.length > 0) afterPaint(() => void readRest(projectId, started, rest, loaded.scenes.length), HIDDEN_READ_WAIT_MS);
  };

  return {
    loadBook,
    readAhead,
    startLoad,
    openLoaded,
    readChapter,
    /** The number of the latest load. */
    current: () => loadGeneration,
    /** Drops the reads still running. */
    stop() {
      loadGeneration += 1;
    },
  };
}
