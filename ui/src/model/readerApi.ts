// The reader command module: typed calls of the reader-note commands.
import { invoke } from '../ipc';
import type { ReaderNote } from './readerNotes';

export const getNotesForScene = (projectId: string, sceneId: string) =>
  invoke<ReaderNote[]>('get_notes_for_scene', { projectId, sceneId });
export const getNotesForBook = (projectId: string, bookId: string) =>
  invoke<ReaderNote[]>('get_notes_for_book', { projectId, bookId });
export const addNote = (
  projectId: string,
  sceneId: string,
  noteType: string,
  color: string,
  content: string,
  anchorText: string,
  anchorOffset: number,
  anchorLength: number,
) => invoke<ReaderNote>('add_reader_note', { projectId, sceneId, noteType, color, content, anchorText, anchorOffset, anchorLength });
export const updateNote = (projectId: string, id: string, content: string, noteType: string, color: string) =>
  invoke<null>('update_reader_note', { projectId, id, content, noteType, color });
export const deleteNote = (projectId: string, id: string) => invoke<null>('delete_reader_note', { projectId, id });
