// What the author is looking at: the current book, chapter and scene and the visible page.
import { create } from 'zustand';
import type { PageId } from './pages';
import { actionsOf } from './storeActions';

interface FocusState {
  bookId: string | null;
  chapterId: string | null;
  sceneId: string | null;
  activePage: PageId;
  /** Sets the book always; the chapter and scene only when given (null clears them). */
  setFocus(bookId: string | null, chapterId?: string | null, sceneId?: string | null): void;
  setActivePage(page: PageId): void;
}

/** The book, chapter and scene the author works on, shared by the pages. */
export const useFocusStore = create<FocusState>()((set) => ({
  bookId: null,
  chapterId: null,
  sceneId: null,
  activePage: 'welcome',
  setFocus: (bookId, chapterId, sceneId) =>
    set((state) => ({
      bookId,
      chapterId: chapterId === undefined ? state.chapterId : chapterId,
      sceneId: sceneId === undefined ? state.sceneId : sceneId,
    })),
  setActivePage: (activePage) => set({ activePage }),
}));

// For the pages: the store's actions and readers, run on its current state.
export const setFocus = actionsOf(useFocusStore)('setFocus');

/** The book, chapter and scene in view. */
export function heldFocus(): Pick<FocusState, 'bookId' | 'chapterId' | 'sceneId'> {
  const { bookId, chapterId, sceneId } = useFocusStore.getState();
  return { bookId, chapterId, sceneId };
}

/** The page the author is looking at. */
export const focusedPage = (): PageId => useFocusStore.getState().activePage;
