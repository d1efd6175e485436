// The project's book notes as last read, with the actions of the Book Notes page.
import { create } from 'zustand';
import { registerProjectViewReset } from '../base/projectViews';
import { errorMessage } from '../ipc';
import type { BookNote, BookNoteFields } from './notesApi';
import { addBookNote, deleteBookNote, getAllBookNotes, reorderBookNotes, updateBookNote } from '../ipc/calls';

interface BookNotesState {
  notes: BookNote[];
  isLoading: boolean;
  error: string | null;
  loadNotes(projectId: string): Promise<void>;
  addNote(projectId: string, title: string): Promise<BookNote | null>;
  updateNote(projectId: string, id: string, fields: BookNoteFields): Promise<boolean>;
  deleteNote(projectId: string, id: string): Promise<void>;
  reorderNotes(projectId: string, noteIds: string[]): Promise<void>;
  clearError(): void;
  reset(): void;
}

export const useBookNotesStore = create<BookNotesState>()((set, get) => ({
  notes: [],
  isLoading: false,
  error: null,
  async loadNotes(projectId) {
    set({ isLoading: true });
    try {
      set({ notes: await getAllBookNotes({ projectId }), isLoading: false });
    } catch (error) {
      set({ isLoading: false, error: errorMessage(error) });
    }
  },
  async addNote(projectId, title) {
    try {
      const note = await addBookNote({ projectId, title });
      await get().loadNotes(projectId);
      return note;
    } catch (error) {
      set({ error: errorMessage(error) });
      return null;
    }
  },
  async updateNote(projectId, id, fields) {
    try {
      await updateBookNote({ projectId, id, ...fields });
      set({ error: null });
      await get().loadNotes(projectId);
      return true;
    } catch (error) {
      set({ error: errorMessage(error) });
      return false;
    }
  },
  async deleteNote(projectId, id) {
    try {
      await deleteBookNote({ projectId, id });
      await get().loadNotes(projectId);
    } catch (error) {
      set({ error: errorMessage(error) });
    }
  },
  async reorderNotes(projectId, noteIds) {
    try {
      await reorderBookNotes({ projectId, noteIds });
      await get().loadNotes(projectId);
    } catch (error) {
      set({ error: errorMessage(error) });
    }
  },
  clearError: () => set({ error: null }),
  reset: () => set({ notes: [], isLoading: false, error: null }),
}));

registerProjectViewReset(() => useBookNotesStore.getState().reset());
