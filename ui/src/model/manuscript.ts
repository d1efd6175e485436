import type { Book, Chapter, Scene, WorkspaceData } from '../ipc/calls';

/** The records as the back end describes them. */
export type { Book, Chapter, Scene, WorkspaceData };

/** "final" and "published" books are read-only. */
export const isLockedStatus = (status: string | undefined) => status === 'final' || status === 'published';

const bySortOrder = <T extends { sort_order: number }>(a: T, b: T) => a.sort_order - b.sort_order;

/** A book's chapters by position and their scenes chapter by chapter, each chapter's by position. */
export function bookContents(data: WorkspaceData, bookId: string): { chapters: Chapter[]; scenes: Scene[] } {
  const chapters = data.chapters.filter((c) => c.book_id === bookId).sort(bySortOrder);
  // One pass over the scenes, so a long book costs no more than its length.
  const own = new Map<string, Scene[]>(chapters.map((chapter) => [chapter.id, []]));
  for (const scene of data.scenes) own.get(scene.chapter_id)?.push(scene);
  const scenes = chapters.flatMap((chapter) => (own.get(chapter.id) ?? []).sort(bySortOrder));
  return { chapters, scenes };
}

/** The books in their order. */
export const booksInOrder = (data: WorkspaceData) => [...data.books].sort(bySortOrder);
