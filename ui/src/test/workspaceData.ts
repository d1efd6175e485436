// Manuscript records for the Workspace's unit tests.
import type { Book, Chapter, Scene, WorkspaceData } from '../model/manuscript';

export const book = (id: string, changes: Partial<Book> = {}): Book => ({
  id,
  name: `Book ${id}`,
  sort_order: 0,
  status: 'draft',
  synopsis: '',
  concept: '',
  blurb: '',
  word_count: 0,
  cover_image: '',
  ...changes,
});

export const chapter = (id: string, sort_order: number, changes: Partial<Chapter> = {}): Chapter => ({
  id,
  book_id: 'b1',
  name: '',
  sort_order,
  chapter_type: 'regular',
  summary: '',
  word_count: 0,
  ...changes,
});

export const scene = (id: string, chapter_id: string, sort_order: number, changes: Partial<Scene> = {}): Scene => ({
  id,
  chapter_id,
  sort_order,
  status: 'draft',
  synopsis: '',
  outline_notes: '',
  pov_character_id: null,
  location_id: null,
  event_id: null,
  event_position: 'during',
  scene_type: 'none',
  character_ids: '[]',
  item_ids: '[]',
  tags: '[]',
  word_count: 0,
  manuscript_path: `manuscripts/${id}.md`,
  synopsis_stale: false,
  ...changes,
});

/** One book: the front matter (one page), chapter c1 with s1 and s2, c2 with s3, c3 with s4 and s5. */
export function sampleWorkspace(): WorkspaceData {
  return {
    books: [book('b1')],
    chapters: [
      chapter('fm', 0, { chapter_type: 'front_matter', name: 'Book Pages' }),
      chapter('c1', 1, { name: 'Harbour' }),
      chapter('c2', 2, { name: 'Storm' }),
      chapter('c3', 3, { name: 'Return' }),
    ],
    scenes: [
      scene('p1', 'fm', 0, { scene_type: 'dedication' }),
      scene('s1', 'c1', 0),
      scene('s2', 'c1', 1),
      scene('s3', 'c2', 0),
      scene('s4', 'c3', 0),
      scene('s5', 'c3', 1),
    ],
  };
}
