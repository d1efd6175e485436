// The book notes' records: the note as the back end writes it, and the fields a save sends.
import type { BookNote } from '../ipc/calls';

/** The records as the back end describes them. */
export type { BookNote };

export interface BookNoteFields {
  title: string;
  content: string;
  tags: string;
  pinned: boolean;
}

