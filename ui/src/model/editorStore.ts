// The open book of the Editor: which book, chapter and scene are open and shown, and the scene texts held.
// Its save rhythm, its book loading and its scene splits are parts of their own that work on this state.
import { create } from 'zustand';
import { errorMessage } from '../ipc';
import { executeWhenRegistered } from '../base/commands';
import { useFocusStore } from '../base/focusStore';
import { closeReferenceWindows } from '../base/crossWindow';
import { registerPendingSave } from '../base/pendingSaves';
import { registerProjectViewReset } from '../base/projectViews';
import { createBookLoader, type OpenChoice } from './editorBookLoad';
export { provideHeldOutline } from './editorBookLoad';
import { createSaveRhythm } from './editorSaveRhythm';
import { noBook, withWordCounts, type EditorAccess, type EditorState, type EditorTarget } from './editorState';
import { booksInOrder, isLockedStatus, type WorkspaceData } from './manuscript';
import { useProjectStore } from './projectStore';
import { createRefusedSaves } from './refusedSaves';
import { createSceneSplits } from './sceneSplits';
import { getWorkspaceData, readManuscript, updateChapter } from '../ipc/calls';

export { chapterScenes, isFrontMatter } from './editorState';
export type { EditorState, EditorTarget, SceneContent } from './editorState';

/** The Editor page's command that opens a target; run before the page is shown, it waits for the page. */
export const OPEN_IN_EDITOR = 'editor.openTarget';

/** Opens a target in the Editor, once its page is shown. */
export const openInEditor = (target: EditorTarget) => executeWhenRegistered(OPEN_IN_EDITOR, target);

const access: EditorAccess = { get: () => useEditorStore.getState(), set: (update) => useEditorStore.setState(update) };
const rhythm = createSaveRhythm(access);
const loader = createBookLoader(access, rhythm);
const splits = createSceneSplits(access, rhythm);
const refusals = createRefusedSaves(access, rhythm);

/** The live editor's attachment and the save timers. */
export const { attachEditor, currentEditor, recordShownScenes, cancelSaveTimers } = rhythm;

/** The book that opens when none is asked for: the first that is not locked, else the first. */
const defaultChoice: OpenChoice = (tree) => {
  const books = booksInOrder(tree);
  const book = books.find((b) => !isLockedStatus(b.status)) ?? books[0];
  return book ? { bookId: book.id, sceneId: null } : null;
};

/** The scene's book with the scene shown; the default book where the scene is gone. */
const sceneChoice =
  (sceneId: string): OpenChoice =>
  (tree) => {
    const scene = tree.scenes.find((candidate) => candidate.id === sceneId);
    if (!scene) return defaultChoice(tree);
    const chapter = tree.chapters.find((candidate) => candidate.id === scene.chapter_id);
    return chapter ? { bookId: chapter.book_id, sceneId } : null;
  };

/** The Editor's book, chapters, scenes and texts. */
export const useEditorStore = create<EditorState>()((set, get) => {
  /** Saves before the chapter is left; when that fails the author is asked, and `again` runs once they answer. */
  const savedOrAsk = async (again: () => Promise<unknown>) => {
    if (await rhythm.saveBeforeLeaving()) return true;
    get().askBeforeLeaving(() => void again());
    return false;
  };

  return {
    ...noBook,
    cursorIntent: { kind: 'start' },
    showRequest: 0,

    async openBook(projectId, bookId, options = {}) {
      if (!(await savedOrAsk(() => get().openBook(projectId, bookId, options)))) return;
      const keep = options.preserveScene ? get().activeSceneId : null;
      const started = loader.startLoad();
      loader.readAhead(projectId, () => ({ bookId, sceneId: options.sceneId ?? keep }));
      try {
        loader.openLoaded(projectId, await loader.loadBook(projectId, bookId, undefined, options.sceneId ?? keep), started);
      } catch (error) {
        if (started === loader.current()) set({ isLoading: false, error: errorMessage(error) });
      }
    },

    async openScene(projectId, sceneId) {
      if (!(await savedOrAsk(() => get().openScene(projectId, sceneId)))) return;
      const started = loader.startLoad();
      loader.readAhead(projectId, sceneChoice(sceneId));
      try {
        const data = await getWorkspaceData({ projectId });
        const choice = sceneChoice(sceneId)(data);
        if (!choice) throw new Error(data.scenes.some((scene) => scene.id === sceneId) ? 'Chapter not found' : 'No books in project');
        loader.openLoaded(projectId, await loader.loadBook(projectId, choice.bookId, data, choice.sceneId), started);
      } catch (error) {
        if (started === loader.current()) set({ isLoading: false, error: errorMessage(error) });
      }
    },

    async openDefault(projectId) {
      if (!(await savedOrAsk(() => get().openDefault(projectId)))) return;
      const started = loader.startLoad();
      loader.readAhead(projectId, defaultChoice);
      try {
        const data = await getWorkspaceData({ projectId });
        const choice = defaultChoice(data);
        if (!choice) throw new Error('No books in project');
        loader.openLoaded(projectId, await loader.loadBook(projectId, choice.bookId, data, null), started);
      } catch (error) {
        if (started === loader.current()) set({ isLoading: false, error: errorMessage(error) });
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
        await updateChapter({ projectId, id, name, summary });
        set((state) => ({ chapters: state.chapters.map((c) => (c.id === id ? { ...c, name, summary } : c)) }));
      } catch (error) {
        set({ saveError: errorMessage(error) });
      }
    },

    markDirty: () => rhythm.markDirty(),
    save: () => rhythm.save(),
    saveFromSplit: (projectId, split) => rhythm.saveFromSplit(projectId, split),
    ...splits,

    async switchBook(bookId) {
      const projectId = get().projectId;
      if (!projectId) return;
      if (!(await savedOrAsk(() => get().switchBook(bookId)))) return;
      await useProjectStore.getState().createSnapshot('Auto-snapshot: switched book');
      void closeReferenceWindows();
      await get().openBook(projectId, bookId);
    },

    async switchChapter(chapterId) {
      const leaving = get().chapters.find((chapter) => chapter.id === get().activeChapterId);
      if (!(await savedOrAsk(() => get().switchChapter(chapterId)))) return;
      if (!leaving) await useProjectStore.getState().createSnapshot('Auto-snapshot: chapter switch');
      else if (leaving.name) await useProjectStore.getState().createSnapshot(`Auto-snapshot: ${leaving.name}`);
      await loader.readChapter(chapterId);
      get().setActiveChapter(chapterId);
    },

    async goToScene(sceneId) {
      const scene = get().scenes.find((candidate) => candidate.id === sceneId);
      if (!scene) return;
      if (scene.chapter_id !== get().activeChapterId) {
        if (!(await savedOrAsk(() => get().goToScene(sceneId)))) return;
        await loader.readChapter(scene.chapter_id);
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
        const content = await readManuscript({ projectId, manuscriptPath: held.manuscriptPath });
        rhythm.shown.delete(sceneId);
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
      rhythm.shown.delete(sceneId);
      set((state) => ({
        sceneContents: { ...state.sceneContents, [sceneId]: { ...held, content: html, unreadable: undefined } },
        scenes: withWordCounts(state.scenes, [[sceneId, html]]),
        cursorIntent: { kind: 'keep' },
        showRequest: held.chapterId === state.activeChapterId && !state.hasDirtyEdits ? state.showRequest + 1 : state.showRequest,
      }));
    },

    async openTarget(projectId, target) {
      const generation = loader.current();
      set({ isLoading: true, error: null, ...(target.searchQuery ? { pendingSearch: target.searchQuery } : {}) });
      if (target.type === 'scene') await get().openScene(projectId, target.id);
      else await get().openBook(projectId, target.id);
      // The open stopped before loading (the open chapter could not be saved): the chapter stays shown.
      if (generation === loader.current()) set({ isLoading: false });
    },

    clearError: () => set({ error: null }),

    ...refusals,

    close() {
      loader.stop();
      rhythm.reset();
      set(noBook);
    },
  };
});

registerProjectViewReset(() => useEditorStore.getState().close());

// The open chapter's unsaved text is one of the window's pending saves while it lasts.
const unsaved = (state: EditorState) => state.hasDirtyEdits || state.isSaving;
let withdrawPendingSave: (() => void) | null = null;
useEditorStore.subscribe((state) => {
  if (unsaved(state) && !withdrawPendingSave) {
    withdrawPendingSave = registerPendingSave({
      pending: () => unsaved(useEditorStore.getState()),
      async flush() {
        rhythm.cancelSaveTimers();
        if (!(await useEditorStore.getState().save())) throw useEditorStore.getState().saveError ?? 'The chapter was not saved.';
      },
    });
  } else if (!unsaved(state) && withdrawPendingSave) {
    withdrawPendingSave();
    withdrawPendingSave = null;
  }
});

/** A change of the project's tree made elsewhere, applied to the Editor's copy while it holds one. */
export function applyTreeChange(change: (data: WorkspaceData) => Partial<WorkspaceData>) {
  const editor = useEditorStore.getState();
  if (editor.books.length === 0 && editor.scenes.length === 0) return;
  const next = change({ books: editor.books, chapters: editor.chapters, scenes: editor.scenes });
  const book = next.books?.find((candidate) => candidate.id === editor.bookId) ?? editor.book;
  useEditorStore.setState({ ...next, book });
}
