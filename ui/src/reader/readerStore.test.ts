import { afterEach, describe, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { fakeBackEnd, stampedSceneFiles } from '../test/fakeBackEnd';
import { scene } from '../test/workspaceData';
import type { ReaderNote } from '../model/readerNotes';
import { READER_PREFS_KEY, readPrefs, useReaderStore } from './readerStore';

const data = {
  books: [{ id: 'b1', name: 'Tidewater', sort_order: 0, status: 'draft' }],
  chapters: [{ id: 'c1', book_id: 'b1', name: '', sort_order: 0, chapter_type: 'regular' }],
  scenes: [{ id: 's1', chapter_id: 'c1', sort_order: 0, manuscript_path: 'manuscripts/s1.md' }],
};

const stored: ReaderNote = {
  id: 'n1',
  scene_id: 's1',
  note_type: 'general',
  color: 'blue',
  content: 'Check',
  anchor_text: 'pier',
  anchor_offset: 12,
  anchor_length: 4,
};

function backEnd(refuseWrites = false) {
  const files: Record<string, string> = { 'manuscripts/s1.md': '<p>Gulls on the pier.</p>' };
  const back = fakeBackEnd({
    get_workspace_data: () => data,
    read_manuscript: (args) => files[args.manuscriptPath as string],
    write_manuscript: (args) => {
      if (refuseWrites) throw { type: 'invalid', message: 'Invalid project: Book is locked' };
      files[args.manuscriptPath as string] = args.content as string;
      return null;
    },
    get_notes_for_book: () => [stored],
    add_reader_note: (args) => ({ ...stored, id: 'n2', color: args.color, anchor_text: args.anchorText }),
    delete_reader_note: () => null,
  });
  return { back, files };
}

afterEach(() => {
  useReaderStore.getState().close();
  localStorage.clear();
  setTransport(null);
});

describe('display preferences', () => {
  it('default to sepia, serif, 18 px and 1.8, and one change keeps the other stored keys', () => {
    expect(readPrefs()).toEqual({ theme: 'sepia', fontSize: 18, lineSpacing: 1.8, fontFamily: 'serif' });
    localStorage.setItem(READER_PREFS_KEY, JSON.stringify({ theme: 'dark', lineSpacing: 2.2 }));
    useReaderStore.getState().setFontSize(22);
    expect(JSON.parse(localStorage.getItem(READER_PREFS_KEY)!)).toEqual({ theme: 'dark', fontSize: 22, lineSpacing: 2.2, fontFamily: 'serif' });
  });
});

describe('notes and their anchors in the files', () => {
  it('loading puts back a missing anchor; a new note is anchored with its colour; deleting removes it', async () => {
    const { files } = backEnd();
    await useReaderStore.getState().openBook('p1', 'b1');
    expect(files['manuscripts/s1.md']).toBe('<p>Gulls on the <span data-note-id="n1">pier</span>.</p>');
    const note = await useReaderStore.getState().addNote('p1', 's1', 'general', 'green', '', 'Gulls', 0, 5);
    expect(note?.id).toBe('n2');
    expect(files['manuscripts/s1.md']).toBe(
      '<p><span data-note-id="n2" data-note-color="green">Gulls</span> on the <span data-note-id="n1">pier</span>.</p>',
    );
    await useReaderStore.getState().deleteNote('p1', 'n1');
    expect(files['manuscripts/s1.md']).toBe('<p><span data-note-id="n2" data-note-color="green">Gulls</span> on the pier.</p>');
    expect(useReaderStore.getState().notes.map((n) => n.id)).toEqual(['n2']);
  });

  it('in a locked book a delete fails on the file before the note is deleted, and the note stays', async () => {
    const { back } = backEnd(true);
    await useReaderStore.getState().openBook('p1', 'b1');
    useReaderStore.setState({ sceneContents: { s1: { sceneId: 's1', chapterId: 'c1', content: '<p><span data-note-id="n1">pier</span></p>' } } });
    await useReaderStore.getState().deleteNote('p1', 'n1');
    expect(back.calls.some((call) => call.command === 'delete_reader_note')).toBe(false);
    expect(useReaderStore.getState().notes.map((n) => n.id)).toEqual(['n1']);
    expect(useReaderStore.getState().error).toBe('Invalid project: Book is locked');
  });

  it('a note on a scene saved elsewhere since the book was opened is refused on the file, leaving the other words in place', async () => {
    const { files, handlers } = stampedSceneFiles({ 'manuscripts/s1.md': '<p>Gulls on the pier.</p>' });
    fakeBackEnd({
      ...handlers,
      get_workspace_data: () => ({
        books: [{ id: 'b1', name: 'Tidewater', sort_order: 0, status: 'draft' }],
        chapters: [{ id: 'c1', book_id: 'b1', name: '', sort_order: 0, chapter_type: 'regular' }],
        scenes: [scene('s1', 'c1', 0, { manuscript_path: 'manuscripts/s1.md' })],
      }),
      get_notes_for_book: () => [],
      add_reader_note: (args) => ({ id: 'n1', scene_id: 's1', note_type: 'general', color: args.color, content: '', anchor_text: args.anchorText, anchor_offset: 0, anchor_length: 5 }),
    });
    await useReaderStore.getState().openBook('p1', 'b1');
    files['manuscripts/s1.md'] = '<p>Gulls on the pier. Rain came.</p>';
    await useReaderStore.getState().addNote('p1', 's1', 'general', 'green', '', 'Gulls', 0, 5);
    expect(files['manuscripts/s1.md']).toBe('<p>Gulls on the pier. Rain came.</p>');
    expect(useReaderStore.getState().error).toContain('saved elsewhere');
  });
});
