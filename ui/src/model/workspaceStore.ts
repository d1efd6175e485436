// The Workspace's project data: the manuscript tree several pages read, the selection, and the actions that add,
// insert, copy, delete and merge; the optimistic edits, the merge and the outline preview are parts of their own.
import { create } from 'zustand';
import type { Book, Chapter, Scene, WorkspaceData } from './manuscript';
import { useOutlinePreviewStore } from '../base/outlinePreview';
import { registerProjectViewReset } from '../base/projectViews';
import { onProjectChange } from './projectChanges';
import { errorMessage } from '../ipc';
import { patchCopies } from './workspaceCopies';
import { createTreeEdits } from './workspaceEdits';
import { storeMerge } from './workspaceMerge';
import { createOutlineActions } from './workspaceOutline';
import type { OutlinePreview } from './outlinePreview';
import type { Selection, WorkspaceAccess, WorkspaceState } from './workspaceState';
import {
  addBook,
  addChapter,
  addScene,
  deleteBook,
  deleteChapter,
  deleteScene,
  duplicateBook,
  duplicateChapter,
  duplicateScene,
  getWorkspaceData,
  insertBookAt,
  insertChapterAt,
  insertSceneAt,
  reorderBooks,
} from '../ipc/calls';

export type { MergeOverrides, Selection, WorkspaceState } from './workspaceState';

const empty = () => ({
  projectId: null,
  books: [] as Book[],
  chapters: [] as Chapter[],
  scenes: [] as Scene[],
  selection: null,
  multiSelect: [] as Selection[],
  isLoading: false,
  error: null,
  outlinePreview: null,
  isOutlinePreviewActive: false,
});

/** The project's books, chapters and scenes, the selection and the outline preview. */
export const useWorkspaceStore = create<WorkspaceState>()((set, get) => {
  /** A failure of an optimistic action: the text is kept and the stored state is read again. */
  const failed = async (projectId: string, error: unknown) => {
    const text = errorMessage(error);
    set({ error: text });
    await get().loadWorkspace(projectId);
    set({ error: text });
  };

  const access: WorkspaceAccess = { get, set, failed };

  return {
    ...empty(),
    ...createTreeEdits(access),
    ...createOutlineActions(access),

    async loadWorkspace(projectId) {
      const state = get();
      if (state.projectId !== projectId) set({ ...empty(), projectId });
      if (get().books.length === 0) set({ isLoading: true });
      try {
        const data = await getWorkspaceData({ projectId });
        if (get().projectId !== projectId) return false;
        set({ books: data.books, chapters: data.chapters, scenes: data.scenes, isLoading: false, error: null });
        return true;
      } catch (error) {
        set({ isLoading: false, error: errorMessage(error) });
        return false;
      }
    },

    async addBook(projectId) {
      try {
        const added = await addBook({ projectId, name: `Book ${get().books.length + 1}` });
        set((s) => ({ books: [...s.books, added.book], chapters: [...s.chapters, ...added.chapters], scenes: [...s.scenes, ...added.scenes] }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async addChapter(projectId, bookId) {
      try {
        const added = await addChapter({ projectId, bookId, name: '' });
        set((s) => ({ chapters: [...s.chapters, added.chapter], scenes: [...s.scenes, added.scene] }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async addScene(projectId, chapterId) {
      try {
        const scene = await addScene({ projectId, chapterId });
        set((s) => ({ scenes: [...s.scenes, scene] }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async insertBookAt(projectId, name, position) {
      try {
        const added = await insertBookAt({ projectId, name, position });
        set((s) => ({
          books: [...s.books.map((b) => (b.sort_order >= position ? { ...b, sort_order: b.sort_order + 1 } : b)), added.book],
          chapters: [...s.chapters, ...added.chapters],
          scenes: [...s.scenes, ...added.scenes],
        }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async insertChapterAt(projectId, bookId, position) {
      try {
        const added = await insertChapterAt({ projectId, bookId, name: '', position });
        set((s) => ({
          chapters: [
            ...s.chapters.map((c) => (c.book_id === bookId && c.sort_order >= position ? { ...c, sort_order: c.sort_order + 1 } : c)),
            added.chapter,
          ],
          scenes: [...s.scenes, added.scene],
        }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async insertSceneAt(projectId, chapterId, position) {
      try {
        const scene = await insertSceneAt({ projectId, chapterId, position });
        set((s) => ({
          scenes: [
            ...s.scenes.map((c) => (c.chapter_id === chapterId && c.sort_order >= position ? { ...c, sort_order: c.sort_order + 1 } : c)),
            scene,
          ],
        }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async duplicateBook(projectId, sourceId) {
      try {
        const copy = await duplicateBook({ projectId, sourceId });
        const source = get().books.find((b) => b.id === sourceId);
        set((s) => ({
          books: [...s.books.map((b) => (source && b.id !== sourceId && b.sort_order > source.sort_order ? { ...b, sort_order: b.sort_order + 1 } : b)), copy.book],
          chapters: [...s.chapters, ...copy.chapters],
          scenes: [...s.scenes, ...copy.scenes],
        }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async duplicateChapter(projectId, sourceId) {
      try {
        await duplicateChapter({ projectId, sourceId });
        // The copy brings all of the source's scenes: the stored tree is read again.
        await get().loadWorkspace(projectId);
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async duplicateScene(projectId, sourceId) {
      try {
        const scene = await duplicateScene({ projectId, sourceId });
        set((s) => ({ scenes: [...s.scenes, scene] }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async deleteBook(projectId, id) {
      try {
        await deleteBook({ projectId, id });
        if (get().selection?.id === id) set({ selection: null, multiSelect: [] });
        await get().loadWorkspace(projectId);
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async deleteChapter(projectId, id, bookId) {
      try {
        await deleteChapter({ projectId, id, bookId });
        const drop = (data: WorkspaceData) => ({
          chapters: data.chapters.filter((c) => c.id !== id),
          scenes: data.scenes.filter((s) => s.chapter_id !== id),
        });
        set((s) => ({ ...drop(s), selection: s.selection?.id === id ? null : s.selection }));
        patchCopies(drop);
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async deleteScene(projectId, id, chapterId) {
      try {
        await deleteScene({ projectId, id, chapterId });
        const drop = (data: WorkspaceData) => ({ scenes: data.scenes.filter((s) => s.id !== id) });
        set((s) => ({
          ...drop(s),
          selection: s.selection?.id === id ? null : s.selection,
          multiSelect: s.multiSelect.filter((item) => item.id !== id),
        }));
        patchCopies(drop);
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async reorderBooks(projectId, bookIds) {
      try {
        await reorderBooks({ projectId, bookIds });
      } catch (error) {
        set({ error: errorMessage(error) });
      }
      await get().loadWorkspace(projectId);
    },

    async mergeScenes(projectId, sceneIds, overrides) {
      const scenes = sceneIds
        .map((id) => get().scenes.find((s) => s.id === id))
        .filter((s): s is Scene => Boolean(s))
        .sort((a, b) => a.sort_order - b.sort_order);
      if (scenes.length < 2) return false;
      try {
        await storeMerge(projectId, scenes, overrides);
        set({ multiSelect: [], selection: { type: 'scene', id: scenes[0].id } });
        await get().loadWorkspace(projectId);
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    select(item) {
      set({ selection: item, multiSelect: item ? [item] : [] });
    },

    toggleMultiSelect(item) {
      set((s) => {
        const present = s.multiSelect.some((entry) => entry.id === item.id);
        const multiSelect = present ? s.multiSelect.filter((entry) => entry.id !== item.id) : [...s.multiSelect, item];
        const selection = present ? (s.selection?.id === item.id ? (multiSelect[multiSelect.length - 1] ?? null) : s.selection) : item;
        return { multiSelect, selection };
      });
    },

    clearMultiSelect() {
      set((s) => ({ multiSelect: s.selection ? [s.selection] : [] }));
    },

    clearError: () => set({ error: null }),

    reset() {
      if (get().isOutlinePreviewActive) get().setOutlinePreview(null);
      set(empty());
    },
  };
});

registerProjectViewReset(() => useWorkspaceStore.getState().reset());

// A board that shows an outline preview keeps it; the preview's own outcome loads the board again.
onProjectChange(['books', 'chapters', 'scenes'], (projectId) => {
  const store = useWorkspaceStore.getState();
  if (store.projectId === projectId && !useOutlinePreviewStore.getState().active) void store.loadWorkspace(projectId);
});

// A preview the chat panel hands over is shown on the board, with its bar and guard.
useOutlinePreviewStore.subscribe((state, previous) => {
  if (state.preview !== null && state.preview !== previous.preview) {
    useWorkspaceStore.getState().setOutlinePreview(state.preview as OutlinePreview);
  }
});
