// Typed calls of the book-note commands.
import { invoke } from '../ipc';

export interface BookNote {
  id: string;
  title: string;
  content: string;
  tags: string;
  sort_order: number;
  pinned: boolean;
  created_at: string;
  updated_at: string;
}

export interface BookNoteFields {
  title: string;
  content: string;
  tags: string;
  pinned: boolean;
}

export const getBookNotes = (projectId: string) => invoke<BookNote[]>('get_all_book_notes', { projectId });
export const addBookNote = (projectId: string, title: string) => invoke<BookNote>('add_book_note', { projectId, title });
export const updateBookNote = (projectId: string, id: string, fields: BookNoteFields) =>
  invoke<unknown>('update_book_note', { projectId, id, ...fields });
export const deleteBookNote = (projectId: string, id: string) => invoke<unknown>('delete_book_note', { projectId, id });
export const reorderBookNotes = (projectId: string, noteIds: string[]) => invoke<unknown>('reorder_book_notes', { projectId, noteIds });
