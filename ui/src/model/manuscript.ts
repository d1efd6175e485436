// The manuscript records as the workspace commands answer them.

export interface Book {
  id: string;
  name: string;
  sort_order: number;
  status: string;
  synopsis: string;
  concept: string;
  blurb: string;
  word_count: number;
  cover_image: string;
}

export interface Chapter {
  id: string;
  book_id: string;
  name: string;
  sort_order: number;
  chapter_type: string;
  summary: string;
  word_count: number;
}

export interface Scene {
  id: string;
  chapter_id: string;
  sort_order: number;
  status: string;
  synopsis: string;
  outline_notes: string;
  pov_character_id: string | null;
  location_id: string | null;
  event_id: string | null;
  event_position: string;
  scene_type: string;
  character_ids: string;
  item_ids: string;
  tags: string;
  word_count: number;
  manuscript_path: string;
  synopsis_stale: boolean;
}

export interface WorkspaceData {
  books: Book[];
  chapters: Chapter[];
  scenes: Scene[];
}

/** "final" and "published" books are read-only. */
export const isLockedStatus = (status: string | undefined) => status === 'final' || status === 'published';

const bySortOrder = <T extends { sort_order: number }>(a: T, b: T) => a.sort_order - b.sort_order;

/** A book's chapters by position and their scenes chapter by chapter, each chapter's by position. */
export function bookContents(data: WorkspaceData, bookId: string): { chapters: Chapter[]; scenes: Scene[] } {
  const chapters = data.chapters.filter((c) => c.book_id === bookId).sort(bySortOrder);
  const scenes = chapters.flatMap((chapter) => data.scenes.filter((s) => s.chapter_id === chapter.id).sort(bySortOrder));
  return { chapters, scenes };
}

export const booksInOrder = (data: WorkspaceData) => [...data.books].sort(bySortOrder);
