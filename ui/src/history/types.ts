// Records of the version history, and the fields of the manuscript's records (the model's) that it reads.
import type { CommitInfo } from '../ipc/calls';
import type * as manuscript from '../model/manuscript';

/** A commit of the version history, as the back end describes it. */
export type { CommitInfo };

type Book = Pick<manuscript.Book, 'id' | 'name' | 'sort_order' | 'status'>;
export type Chapter = Pick<manuscript.Chapter, 'id' | 'book_id' | 'name' | 'sort_order'>;
export type Scene = Pick<manuscript.Scene, 'id' | 'chapter_id' | 'sort_order' | 'manuscript_path'>;

export interface WorkspaceData {
  books: Book[];
  chapters: Chapter[];
  scenes: Scene[];
}
