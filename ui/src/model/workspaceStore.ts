// The Workspace's copy of the manuscript tree, its selection and view choices, and the pending outline preview.
// Longer than most: every edit of the tree is one action here, each applied to the Editor's and the
// Reader's copies as well.
import { create } from 'zustand';
import { useEditorStore } from './editorStore';
import type { Book, Chapter, Scene, WorkspaceData } from './manuscript';
import { useNavigationStore } from '../base/navigationStore';
import { outlinePreviewResolved, useOutlinePreviewStore } from '../base/outlinePreview';
import { registerProjectViewReset } from '../base/projectViews';
import { onProjectChange } from './projectChanges';
import { textStorage } from '../base/storage';
import { errorMessage } from '../ipc';
import { useProjectStore } from './projectStore';
import { renameAnchor } from './noteAnchors';
import * as notesApi from './readerApi';
import * as api from './workspaceApi';
import { sceneFields, type SceneFields } from './workspaceApi';
import { jsonList } from './workspaceData';
import type { OutlinePreview } from './outlinePreview';

export type SelectionType = 'book' | 'chapter' | 'scene';
export interface Selection {
  type: SelectionType;
  id: string;
}
export type ViewMode = 'board' | 'grid';

export const VIEW_MODE_KEY = 'workspace-view-mode';
export const CARDS_EXPANDED_KEY = 'workspace-board-cards-expanded';

export interface MergeOverrides {
  pov_character_id?: string | null;
  location_id?: string | null;
  event_id?: string | null;
  scene_type?: string;
}

interface WorkspaceState extends WorkspaceData {
  projectId: string | null;
  selection: Selection | null;
  multiSelect: Selection[];
  isLoading: boolean;
  error: string | null;
  viewMode: ViewMode;
  boardCardsExpanded: boolean;
  outlinePreview: OutlinePreview | null;
  isOutlinePreviewActive: boolean;

  loadWorkspace(projectId: string): Promise<boolean>;
  addBook(projectId: string): Promise<void>;
  addChapter(projectId: string, bookId: string): Promise<void>;
  addScene(projectId: string, chapterId: string): Promise<void>;
  insertBookAt(projectId: string, name: string, position: number): Promise<void>;
  insertChapterAt(projectId: string, bookId: string, position: number): Promise<void>;
  insertSceneAt(projectId: string, chapterId: string, position: number): Promise<void>;
  duplicateBook(projectId: string, sourceId: string): Promise<void>;
  duplicateChapter(projectId: string, sourceId: string): Promise<void>;
  duplicateScene(projectId: string, sourceId: string): Promise<void>;
  deleteBook(projectId: string, id: string): Promise<void>;
  deleteChapter(projectId: string, id: string, bookId: string): Promise<void>;
  deleteScene(projectId: string, id: string, chapterId: string): Promise<void>;
  /** Answers whether the change was stored. */
  updateBook(projectId: string, id: string, name: string, status: string, synopsis: string, concept: string, blurb: string): Promise<boolean>;
  updateChapter(projectId: string, id: string, name: string, summary: string): Promise<boolean>;
  updateSceneStatus(projectId: string, id: string, status: string): Promise<boolean>;
  updateScene(projectId: string, id: string, fields: Partial<SceneFields>): Promise<boolean>;
  setSynopsisStale(projectId: string, id: string, stale: boolean): Promise<void>;
  reorderBooks(projectId: string, bookIds: string[]): Promise<void>;
  reorderChapters(projectId: string, chapterIds: string[]): Promise<void>;
  reorderScenes(projectId: string, sceneIds: string[]): Promise<void>;
  moveScene(projectId: string, sceneId: string, targetChapterId: string, position: number): Promise<void>;
  /** Answers whether the merge was made. */
  mergeScenes(projectId: string, sceneIds: string[], overrides: MergeOverrides): Promise<boolean>;
  setBookCover(bookId: string, coverImage: string): void;
  select(item: Selection | null): void;
  toggleMultiSelect(item: Selection): void;
  clearMultiSelect(): void;
  setViewMode(mode: ViewMode): void;
  setBoardCardsExpanded(flag: boolean): void;
  setOutlinePreview(preview: OutlinePreview | null): void;
  acceptOutlinePreview(projectId: string): Promise<boolean>;
  dismissOutlinePreview(): void;
  clearError(): void;
  reset(): void;
}

const readViewMode = (): ViewMode => (textStorage().getItem(VIEW_MODE_KEY) === 'grid' ? 'grid' : 'board');
const readCardsExpanded = () => textStorage().getItem(CARDS_EXPANDED_KEY) === 'true';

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

type CopyPatch = (change: (data: WorkspaceData) => Partial<WorkspaceData>) => void;
const copyPatches = new Set<CopyPatch>();

/** Registers a view's own copy of the books, chapters and scenes (the Reader's), changed with this store's. */
export function registerBookCopy(patch: CopyPatch): () => void {
  copyPatches.add(patch);
  return () => copyPatches.delete(patch);
}

/** The Editor's copy, and every registered one, change together with this store's. */
function patchCopies(change: (data: WorkspaceData) => Partial<WorkspaceData>) {
  const editor = useEditorStore.getState();
  if (editor.books.length > 0 || editor.scenes.length > 0) {
    const next = change({ books: editor.books, chapters: editor.chapters, scenes: editor.scenes });
    const book = next.books?.find((candidate) => candidate.id === editor.bookId) ?? editor.book;
    useEditorStore.setState({ ...next, book });
  }
  for (const patch of copyPatches) patch(change);
}

const isBlank = (text: string) => text.trim() === '';

/** Keeps the unions of JSON lists in the order of first occurrence. */
function unionLists(lists: string[]): string {
  const seen: string[] = [];
  for (const list of lists) for (const entry of jsonList(list)) if (!seen.includes(entry)) seen.push(entry);
  return JSON.stringify(seen);
}

export const useWorkspaceStore = create<WorkspaceState>()((set, get) => {
  /** A failure of an optimistic action: the text is kept and the stored state is read again. */
  const failed = async (projectId: string, error: unknown) => {
    const text = errorMessage(error);
    set({ error: text });
    await get().loadWorkspace(projectId);
    set({ error: text });
  };

  const guard = () => get().isOutlinePreviewActive && useNavigationStore.getState().currentPage === 'workspace';

  return {
    ...empty(),
    viewMode: readViewMode(),
    boardCardsExpanded: readCardsExpanded(),

    async loadWorkspace(projectId) {
      const state = get();
      if (state.projectId !== projectId) set({ ...empty(), projectId });
      if (get().books.length === 0) set({ isLoading: true });
      try {
        const data = await api.getWorkspaceData(projectId);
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
        const added = await api.addBook(projectId, `Book ${get().books.length + 1}`);
        set((s) => ({ books: [...s.books, added.book], chapters: [...s.chapters, ...added.chapters], scenes: [...s.scenes, ...added.scenes] }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async addChapter(projectId, bookId) {
      try {
        const added = await api.addChapter(projectId, bookId);
        set((s) => ({ chapters: [...s.chapters, added.chapter], scenes: [...s.scenes, added.scene] }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async addScene(projectId, chapterId) {
      try {
        const scene = await api.addScene(projectId, chapterId);
        set((s) => ({ scenes: [...s.scenes, scene] }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async insertBookAt(projectId, name, position) {
      try {
        const added = await api.insertBookAt(projectId, name, position);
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
        const added = await api.insertChapterAt(projectId, bookId, position);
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
        const scene = await api.insertSceneAt(projectId, chapterId, position);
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
        const copy = await api.duplicateBook(projectId, sourceId);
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
        await api.duplicateChapter(projectId, sourceId);
        // The copy brings all of the source's scenes: the stored tree is read again.
        await get().loadWorkspace(projectId);
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async duplicateScene(projectId, sourceId) {
      try {
        const scene = await api.duplicateScene(projectId, sourceId);
        set((s) => ({ scenes: [...s.scenes, scene] }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async deleteBook(projectId, id) {
      try {
        await api.deleteBook(projectId, id);
        if (get().selection?.id === id) set({ selection: null, multiSelect: [] });
        await get().loadWorkspace(projectId);
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async deleteChapter(projectId, id, bookId) {
      try {
        await api.deleteChapter(projectId, id, bookId);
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
        await api.deleteScene(projectId, id, chapterId);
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

    async updateBook(projectId, id, name, status, synopsis, concept, blurb) {
      const before = get().books.find((b) => b.id === id);
      const change = (data: WorkspaceData) => ({
        books: data.books.map((b) => (b.id === id ? { ...b, name, status, synopsis, concept, blurb } : b)),
      });
      set(change(get()));
      patchCopies(change);
      try {
        await api.updateBook(projectId, id, name, status, synopsis, concept, blurb);
        if (before && before.status !== status) void useProjectStore.getState().createSnapshot(`Status changed to ${status}`);
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    async updateChapter(projectId, id, name, summary) {
      const change = (data: WorkspaceData) => ({ chapters: data.chapters.map((c) => (c.id === id ? { ...c, name, summary } : c)) });
      set(change(get()));
      patchCopies(change);
      try {
        await api.updateChapter(projectId, id, name, summary);
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    async updateSceneStatus(projectId, id, status) {
      const change = (data: WorkspaceData) => ({
        scenes: data.scenes.map((s) => (s.id === id ? { ...s, status, synopsis_stale: status === 'clean' ? false : s.synopsis_stale } : s)),
      });
      set(change(get()));
      patchCopies(change);
      try {
        await api.updateSceneStatus(projectId, id, status);
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    async updateScene(projectId, id, fields) {
      const scene = get().scenes.find((s) => s.id === id);
      if (!scene) return false;
      const next = { ...sceneFields(scene), ...fields };
      const change = (data: WorkspaceData) => ({
        scenes: data.scenes.map((s) =>
          s.id === id ? { ...s, ...next, synopsis_stale: isBlank(next.synopsis) ? s.synopsis_stale : false } : s,
        ),
      });
      set(change(get()));
      patchCopies(change);
      try {
        await api.updateScene(projectId, id, next);
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    async setSynopsisStale(projectId, id, stale) {
      const change = (data: WorkspaceData) => ({ scenes: data.scenes.map((s) => (s.id === id ? { ...s, synopsis_stale: stale } : s)) });
      set(change(get()));
      patchCopies(change);
      try {
        await api.setSynopsisStale(projectId, id, stale);
      } catch (error) {
        await failed(projectId, error);
      }
    },

    async reorderBooks(projectId, bookIds) {
      try {
        await api.reorderBooks(projectId, bookIds);
      } catch (error) {
        set({ error: errorMessage(error) });
      }
      await get().loadWorkspace(projectId);
    },

    async reorderChapters(projectId, chapterIds) {
      const change = (data: WorkspaceData) => ({
        chapters: data.chapters.map((c) => (chapterIds.includes(c.id) ? { ...c, sort_order: chapterIds.indexOf(c.id) } : c)),
      });
      set(change(get()));
      patchCopies(change);
      try {
        await api.reorderChapters(projectId, chapterIds);
      } catch (error) {
        await failed(projectId, error);
      }
    },

    async reorderScenes(projectId, sceneIds) {
      const change = (data: WorkspaceData) => ({
        scenes: data.scenes.map((s) => (sceneIds.includes(s.id) ? { ...s, sort_order: sceneIds.indexOf(s.id) } : s)),
      });
      set(change(get()));
      patchCopies(change);
      try {
        await api.reorderScenes(projectId, sceneIds);
      } catch (error) {
        await failed(projectId, error);
      }
    },

    async moveScene(projectId, sceneId, targetChapterId, position) {
      // The source chapter's remaining scenes close up, as the stored rows do.
      const change = (data: WorkspaceData) => {
        const source = data.scenes.find((s) => s.id === sceneId)?.chapter_id;
        const remaining = data.scenes
          .filter((s) => s.chapter_id === source && s.id !== sceneId)
          .sort((a, b) => a.sort_order - b.sort_order)
          .map((s) => s.id);
        return {
          scenes: data.scenes.map((s) => {
            if (s.id === sceneId) return { ...s, chapter_id: targetChapterId, sort_order: position };
            if (s.chapter_id === targetChapterId && s.sort_order >= position) return { ...s, sort_order: s.sort_order + 1 };
            if (s.chapter_id === source) return { ...s, sort_order: remaining.indexOf(s.id) };
            return s;
          }),
        };
      };
      set(change(get()));
      patchCopies(change);
      try {
        await api.moveScene(projectId, sceneId, targetChapterId, position);
      } catch (error) {
        await failed(projectId, error);
      }
    },

    async mergeScenes(projectId, sceneIds, overrides) {
      const scenes = sceneIds
        .map((id) => get().scenes.find((s) => s.id === id))
        .filter((s): s is Scene => Boolean(s))
        .sort((a, b) => a.sort_order - b.sort_order);
      if (scenes.length < 2) return false;
      const [target, ...others] = scenes;
      try {
        // Every file is read before anything changes: one that cannot be read stops the merge.
        const texts: string[] = [];
        for (const scene of scenes) texts.push(scene.manuscript_path ? await api.readManuscript(projectId, scene.manuscript_path) : '');
        const notes = [];
        for (const scene of others) notes.push(...(await notesApi.getNotesForScene(projectId, scene.id)));
        // The merged scenes' notes move to the target under new ids, their anchors renamed with them.
        let joined = texts.filter((text) => !isBlank(text)).join('\n');
        const moved: string[] = [];
        const copies: string[] = [];
        try {
          for (const note of notes) {
            const copy = await notesApi.addNote(projectId, target.id, note.note_type, note.color, note.content, note.anchor_text, note.anchor_offset, note.anchor_length);
            copies.push(copy.id);
            joined = renameAnchor(joined, note.id, copy.id);
            moved.push(note.id);
          }
          await api.writeManuscript(projectId, target.manuscript_path, joined);
        } catch (error) {
          // Nothing was written: the copies go again and the merged scenes keep their own notes.
          for (const id of copies) await notesApi.deleteNote(projectId, id).catch(() => {});
          throw error;
        }
        const synopsis = scenes.map((s) => s.synopsis.trim()).filter(Boolean).join(' | ');
        const pick = <K extends keyof MergeOverrides>(key: K, fallback: NonNullable<MergeOverrides[K]> | null) =>
          overrides[key] !== undefined ? overrides[key] : fallback;
        await api.updateScene(projectId, target.id, {
          synopsis,
          outline_notes: target.outline_notes,
          event_position: target.event_position,
          pov_character_id: pick('pov_character_id', target.pov_character_id) as string | null,
          location_id: pick('location_id', target.location_id) as string | null,
          event_id: pick('event_id', target.event_id) as string | null,
          scene_type: (pick('scene_type', target.scene_type) as string | null) ?? 'none',
          character_ids: unionLists(scenes.map((s) => s.character_ids)),
          item_ids: unionLists(scenes.map((s) => s.item_ids)),
          tags: unionLists(scenes.map((s) => s.tags)),
        });
        if (synopsis) void api.setSynopsisStale(projectId, target.id, true).catch(() => {});
        for (const id of moved) await notesApi.deleteNote(projectId, id);
        for (const scene of others) {
          await api.deleteScene(projectId, scene.id, scene.chapter_id);
          patchCopies((data) => ({ scenes: data.scenes.filter((s) => s.id !== scene.id) }));
        }
        set({ multiSelect: [], selection: { type: 'scene', id: target.id } });
        await get().loadWorkspace(projectId);
        return true;
      } catch (error) {
        await failed(projectId, error);
        return false;
      }
    },

    setBookCover(bookId, coverImage) {
      const change = (data: WorkspaceData) => ({ books: data.books.map((b) => (b.id === bookId ? { ...b, cover_image: coverImage } : b)) });
      set(change(get()));
      patchCopies(change);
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

    setViewMode(viewMode) {
      textStorage().setItem(VIEW_MODE_KEY, viewMode);
      set({ viewMode });
    },

    setBoardCardsExpanded(flag) {
      textStorage().setItem(CARDS_EXPANDED_KEY, String(flag));
      set({ boardCardsExpanded: flag });
    },

    setOutlinePreview(preview) {
      set({ outlinePreview: preview, isOutlinePreviewActive: preview !== null });
      useOutlinePreviewStore.getState().setActive(preview !== null);
      useNavigationStore.getState().setDirtyGuard(preview ? guard : null);
    },

    async acceptOutlinePreview(projectId) {
      const preview = get().outlinePreview;
      if (!preview) return false;
      try {
        const answer = await api.applyOutlinePreview(projectId, preview.book_id, preview.operations);
        const data = answer.workspace ?? (answer as WorkspaceData);
        set({ books: data.books, chapters: data.chapters, scenes: data.scenes, error: null });
        get().setOutlinePreview(null);
        outlinePreviewResolved('accepted');
        return true;
      } catch (error) {
        set({ error: errorMessage(error) });
        return false;
      }
    },

    dismissOutlinePreview() {
      if (!get().outlinePreview) return;
      get().setOutlinePreview(null);
      outlinePreviewResolved('dismissed');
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
