// The Reader's open book, its scene texts and notes, the reading position and the display preferences.
import { create } from 'zustand';
import { errorMessage } from '../ipc';
import { setFocus } from '../base/focusStore';
import { registerProjectViewReset } from '../base/projectViews';
import * as manuscripts from '../model/editorApi';
import { registerBookCopy } from '../model/workspaceCopies';
import { booksInOrder, type Book, type Chapter, type Scene, type WorkspaceData } from '../model/manuscript';
import { collectAnchorIds, placeAnchor, removeAnchor } from '../model/noteAnchors';
import type { ReaderNote } from '../model/readerNotes';
import * as api from '../model/readerApi';
import { replaceSceneContent } from '../model/editorActions';

export const READER_PREFS_KEY = 'pagora-reader-prefs';

export type ReaderTheme = 'light' | 'dark' | 'sepia';
export type ReaderFont = 'serif' | 'sans-serif' | 'mono';

export interface ReaderPrefs {
  theme: ReaderTheme;
  fontSize: number;
  lineSpacing: number;
  fontFamily: ReaderFont;
}

export const PREF_DEFAULTS: ReaderPrefs = { theme: 'sepia', fontSize: 18, lineSpacing: 1.8, fontFamily: 'serif' };

export const FONT_STACKS: Record<ReaderFont, string> = {
  serif: "'Literata', Georgia, 'Times New Roman', serif",
  'sans-serif': "'Inter', -apple-system, sans-serif",
  mono: "'IBM Plex Mono', 'Fira Code', monospace",
};

function storedPrefs(): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(READER_PREFS_KEY) ?? '{}');
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function readPrefs(): ReaderPrefs {
  const stored = storedPrefs();
  return {
    theme: ['light', 'dark', 'sepia'].includes(stored.theme as string) ? (stored.theme as ReaderTheme) : PREF_DEFAULTS.theme,
    fontSize: typeof stored.fontSize === 'number' ? Math.min(28, Math.max(14, stored.fontSize)) : PREF_DEFAULTS.fontSize,
    lineSpacing: typeof stored.lineSpacing === 'number' ? Math.min(2.4, Math.max(1.2, stored.lineSpacing)) : PREF_DEFAULTS.lineSpacing,
    fontFamily: ['serif', 'sans-serif', 'mono'].includes(stored.fontFamily as string) ? (stored.fontFamily as ReaderFont) : PREF_DEFAULTS.fontFamily,
  };
}

/** The stored object read again with one key replaced; storage failures are ignored. */
function writePref<K extends keyof ReaderPrefs>(key: K, value: ReaderPrefs[K]) {
  try {
    localStorage.setItem(READER_PREFS_KEY, JSON.stringify({ ...PREF_DEFAULTS, ...storedPrefs(), [key]: value }));
  } catch {
    /* storage unavailable */
  }
}

export interface ReaderSceneContent {
  sceneId: string;
  chapterId: string;
  content: string;
}

interface ReaderState extends ReaderPrefs {
  loadedProjectId: string | null;
  bookId: string | null;
  book: Book | null;
  books: Book[];
  chapters: Chapter[];
  scenes: Scene[];
  sceneContents: Record<string, ReaderSceneContent>;
  notes: ReaderNote[];
  currentSceneIndex: number;
  isLoading: boolean;
  error: string | null;
  tocOpen: boolean;
  scrollPosition: number;

  openBook(projectId: string, bookId: string, sceneId?: string): Promise<void>;
  openAtScene(projectId: string, sceneId: string): Promise<void>;
  refreshContent(projectId: string): Promise<void>;
  close(): void;
  setCurrentSceneIndex(index: number): void;
  setScrollPosition(position: number): void;
  setTocOpen(open: boolean): void;
  setTheme(theme: ReaderTheme): void;
  setFontSize(size: number): void;
  setLineSpacing(spacing: number): void;
  setFontFamily(family: ReaderFont): void;
  addNote(projectId: string, sceneId: string, noteType: string, color: string, content: string, anchorText: string, anchorOffset: number, anchorLength: number): Promise<ReaderNote | null>;
  updateNote(projectId: string, id: string, content: string, noteType: string, color: string): Promise<void>;
  deleteNote(projectId: string, id: string): Promise<void>;
  clearError(): void;
}

const EMPTY_BOOK = {
  loadedProjectId: null,
  bookId: null,
  book: null,
  books: [],
  chapters: [],
  scenes: [],
  sceneContents: {},
  notes: [],
  currentSceneIndex: 0,
  isLoading: false,
  error: null,
  tocOpen: false,
  scrollPosition: 0,
};

export const useReaderStore = create<ReaderState>()((set, get) => {
  /** Reads the book, its files and notes, and places missing anchors; answers the loaded state. */
  const load = async (projectId: string, bookId: string, data?: WorkspaceData) => {
    const { workspace, book, chapters, scenes, texts } = await manuscripts.readBook(projectId, bookId, data);
    const sceneContents: Record<string, ReaderSceneContent> = {};
    for (const scene of scenes) {
      sceneContents[scene.id] = { sceneId: scene.id, chapterId: scene.chapter_id, content: texts[scene.id] };
    }
    const notes = await api.getNotesForBook(projectId, bookId);
    // Notes whose anchor is missing from their scene's file get it back where their text stands.
    for (const note of notes) {
      const held = sceneContents[note.scene_id];
      const scene = scenes.find((s) => s.id === note.scene_id);
      if (!held || !scene || note.anchor_text === '' || collectAnchorIds(held.content).has(note.id)) continue;
      const html = placeAnchor(held.content, note.id, note.anchor_text);
      if (html === held.content) continue;
      try {
        await manuscripts.writeManuscript(projectId, scene.manuscript_path, html, held.content);
        held.content = html;
      } catch {
        /* a locked book keeps its file; the passage is still marked when shown */
      }
    }
    return { loadedProjectId: projectId, bookId, book, books: booksInOrder(workspace), chapters, scenes, sceneContents, notes };
  };

  const showLoaded = (loaded: Awaited<ReturnType<typeof load>>, sceneId?: string | null) => {
    const found = sceneId ? loaded.scenes.findIndex((scene) => scene.id === sceneId) : -1;
    const index = found < 0 ? 0 : found;
    set({ ...loaded, currentSceneIndex: index, isLoading: false, error: null });
    const scene = loaded.scenes[index];
    setFocus(loaded.bookId, scene?.chapter_id ?? null, scene?.id ?? null);
  };

  const writeScene = async (projectId: string, sceneId: string, html: string) => {
    const scene = get().scenes.find((s) => s.id === sceneId);
    await manuscripts.writeManuscript(projectId, scene?.manuscript_path ?? '', html, get().sceneContents[sceneId]?.content ?? '');
    set((state) => ({ sceneContents: { ...state.sceneContents, [sceneId]: { ...state.sceneContents[sceneId], content: html } } }));
    replaceSceneContent(sceneId, html);
  };

  return {
    ...EMPTY_BOOK,
    ...readPrefs(),

    async openBook(projectId, bookId, sceneId) {
      set({ isLoading: true, error: null });
      try {
        showLoaded(await load(projectId, bookId), sceneId);
      } catch (error) {
        set({ isLoading: false, error: errorMessage(error) });
      }
    },

    async openAtScene(projectId, sceneId) {
      set({ isLoading: true, error: null });
      try {
        const data = await manuscripts.getWorkspaceData(projectId);
        const scene = data.scenes.find((candidate) => candidate.id === sceneId);
        if (!scene) throw new Error('Scene not found');
        const chapter = data.chapters.find((candidate) => candidate.id === scene.chapter_id);
        if (!chapter) throw new Error('Chapter not found');
        showLoaded(await load(projectId, chapter.book_id, data), sceneId);
      } catch (error) {
        set({ isLoading: false, error: errorMessage(error) });
      }
    },

    async refreshContent(projectId) {
      const bookId = get().bookId;
      if (!bookId) return;
      try {
        const loaded = await load(projectId, bookId);
        const index = get().currentSceneIndex;
        set({ ...loaded, currentSceneIndex: index < loaded.scenes.length ? index : Math.max(0, loaded.scenes.length - 1) });
      } catch {
        /* the shown content stays */
      }
    },

    close: () => set({ ...EMPTY_BOOK }),
    setCurrentSceneIndex: (currentSceneIndex) => set({ currentSceneIndex }),
    setScrollPosition: (scrollPosition) => set({ scrollPosition }),
    setTocOpen: (tocOpen) => set({ tocOpen }),
    setTheme(theme) {
      writePref('theme', theme);
      set({ theme });
    },
    setFontSize(fontSize) {
      writePref('fontSize', fontSize);
      set({ fontSize });
    },
    setLineSpacing(lineSpacing) {
      writePref('lineSpacing', lineSpacing);
      set({ lineSpacing });
    },
    setFontFamily(fontFamily) {
      writePref('fontFamily', fontFamily);
      set({ fontFamily });
    },

    async addNote(projectId, sceneId, noteType, color, content, anchorText, anchorOffset, anchorLength) {
      let note: ReaderNote;
      try {
        note = await api.addNote(projectId, sceneId, noteType, color, content, anchorText, anchorOffset, anchorLength);
      } catch (error) {
        console.error('[reader] addNote FAILED:', error);
        set({ error: errorMessage(error) });
        return null;
      }
      const held = get().sceneContents[sceneId];
      if (held) {
        const html = placeAnchor(held.content, note.id, anchorText, color);
        if (html !== held.content) {
          try {
            await writeScene(projectId, sceneId, html);
          } catch (error) {
            set({ error: errorMessage(error) });
          }
        }
      }
      set((state) => ({ notes: [...state.notes, note] }));
      return note;
    },

    async updateNote(projectId, id, content, noteType, color) {
      try {
        await api.updateNote(projectId, id, content, noteType, color);
        set((state) => ({ notes: state.notes.map((n) => (n.id === id ? { ...n, content, note_type: noteType, color } : n)) }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    async deleteNote(projectId, id) {
      const note = get().notes.find((n) => n.id === id);
      const held = note ? get().sceneContents[note.scene_id] : undefined;
      try {
        if (note && held) {
          const html = removeAnchor(held.content, id);
          if (html !== held.content) await writeScene(projectId, note.scene_id, html);
        }
        await api.deleteNote(projectId, id);
        set((state) => ({ notes: state.notes.filter((n) => n.id !== id) }));
      } catch (error) {
        set({ error: errorMessage(error) });
      }
    },

    clearError: () => set({ error: null }),
  };
});

registerProjectViewReset(() => useReaderStore.getState().close());

registerBookCopy((change) => {
  const reader = useReaderStore.getState();
  if (reader.books.length === 0 && reader.scenes.length === 0) return;
  const next = change({ books: reader.books, chapters: reader.chapters, scenes: reader.scenes });
  const book = next.books?.find((candidate) => candidate.id === reader.bookId) ?? reader.book;
  useReaderStore.setState({ ...next, book });
});
