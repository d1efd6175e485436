// The book's "Generate AI Summary" actions and their progress, kept per book outside any view so that a
// cascade goes on, and shows again, when the sidebar comes back to its book.
import { create } from 'zustand';
import { bestEffort } from '../base/bestEffort';
import { isFrontMatterChapter } from '../model/workspaceData';
import { errorMessage } from '../ipc';
import { generateAiSummary, isBlank, summaryOf, writeSceneSynopsis } from '../model/summaries';
import { heldTree, loadWorkspace, updateBook, updateChapter, workspaceError } from '../model/workspaceTree';

export interface BookProgress {
  loading: boolean;
  progress: string;
  cancelled: boolean;
}

export type BookChoice = 'synopsis' | 'cascade';

export const IDLE: BookProgress = { loading: false, progress: '', cancelled: false };

interface BookSummaryState {
  progress: Record<string, BookProgress>;
  errors: Record<string, string | null>;
  run(projectId: string, bookId: string, choice: BookChoice): Promise<void>;
  cancel(bookId: string): void;
  clearError(bookId: string): void;
}

export const useBookSummaryStore = create<BookSummaryState>()((set, get) => {
  const patch = (bookId: string, change: Partial<BookProgress>) =>
    set((state) => ({ progress: { ...state.progress, [bookId]: { ...(state.progress[bookId] ?? IDLE), ...change } } }));
  const cancelled = (bookId: string) => get().progress[bookId]?.cancelled === true;
  const setError = (bookId: string, error: string | null) => set((state) => ({ errors: { ...state.errors, [bookId]: error } }));

  return {
    progress: {},
    errors: {},

    async run(projectId, bookId, choice) {
      if (get().progress[bookId]?.loading) return;
      setError(bookId, null);
      patch(bookId, { loading: true, cancelled: false, progress: choice === 'cascade' ? 'Starting…' : 'Book synopsis…' });
      let failed = 0;
      const suffix = () => (failed > 0 ? ` (${failed} failed)` : '');
      const workspace = heldTree;
      try {
        if (choice === 'cascade') {
          const chapters = workspace()
            .chapters.filter((c) => c.book_id === bookId)
            .sort((a, b) => a.sort_order - b.sort_order);
          const ids = new Set(chapters.map((c) => c.id));
          const sceneCount = (chapterId: string) => workspace().scenes.filter((s) => s.chapter_id === chapterId).length;
          const scenes = workspace().scenes.filter((s) => ids.has(s.chapter_id) && s.word_count > 0 && isBlank(s.synopsis) && sceneCount(s.chapter_id) > 1);
          for (const [index, scene] of scenes.entries()) {
            if (cancelled(bookId)) break;
            patch(bookId, { progress: `Scene summaries (${index + 1}/${scenes.length})${suffix()}…` });
            try {
              const text = await summaryOf(projectId, 'scene', scene.id, 'Empty AI response');
              await writeSceneSynopsis(projectId, workspace().scenes.find((s) => s.id === scene.id) ?? scene, text);
            } catch (failure) {
              console.error('Scene summary failed:', failure);
              failed += 1;
            }
          }
          const missing = cancelled(bookId) ? [] : chapters.filter((c) => !isFrontMatterChapter(c) && isBlank(workspace().chapters.find((x) => x.id === c.id)?.summary));
          for (const [index, chapter] of missing.entries()) {
            if (cancelled(bookId)) break;
            patch(bookId, { progress: `Chapter summaries (${index + 1}/${missing.length})${suffix()}…` });
            try {
              const text = await summaryOf(projectId, 'chapter', chapter.id, 'Empty AI response');
              const name = workspace().chapters.find((c) => c.id === chapter.id)?.name ?? chapter.name;
              if (!(await updateChapter(projectId, chapter.id, name, text))) throw workspaceError() ?? 'Not saved';
            } catch (failure) {
              console.error('Chapter summary failed:', failure);
              failed += 1;
            }
          }
          if (!cancelled(bookId)) patch(bookId, { progress: `Book synopsis${suffix()}…` });
        }
        if (!cancelled(bookId)) {
          const text = await generateAiSummary(projectId, 'book', bookId);
          if (isBlank(text)) throw 'AI returned an empty response for the book synopsis';
          const book = workspace().books.find((b) => b.id === bookId);
          if (!book) throw 'Book not found';
          if (!(await updateBook(projectId, bookId, book.name, book.status, text, book.concept, book.blurb))) throw workspaceError() ?? 'Not saved';
        }
        if (failed > 0) setError(bookId, `Completed with ${failed} failed — check your summarise model in Settings → AI`);
      } catch (failure) {
        setError(bookId, errorMessage(failure));
      } finally {
        await bestEffort('reading the workspace again after the summaries', loadWorkspace(projectId));
        set((state) => {
          const progress = { ...state.progress };
          delete progress[bookId];
          return { progress };
        });
      }
    },

    cancel: (bookId) => {
      if (get().progress[bookId]?.loading) patch(bookId, { cancelled: true });
    },

    clearError: (bookId) => setError(bookId, null),
  };
});
