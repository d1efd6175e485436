import { cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { textStorage } from '../base/storage';
import { setTransport } from '../ipc';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { BookNotesPage, SELECTED_NOTE_KEY } from './BookNotesPage';
import { useBookNotesStore } from './bookNotesStore';
import type { BookNote } from './notesApi';

configure({ asyncUtilTimeout: 5000 });

const note = (id: string, changes: Partial<BookNote> = {}): BookNote => ({
  id,
  title: `Note ${id}`,
  content: '',
  tags: '',
  sort_order: 0,
  pinned: false,
  created_at: '2026-01-01T00:00:00.000Z',
  updated_at: '2026-01-01T00:00:00.000Z',
  ...changes,
});

beforeEach(() => {
  useProjectStore.setState({ activeProject: testProject() });
  useBookNotesStore.getState().reset();
  textStorage().setItem(SELECTED_NOTE_KEY, 'n1');
});

afterEach(() => {
  cleanup();
  setTransport(null);
  textStorage().removeItem(SELECTED_NOTE_KEY);
});

describe('the Book Notes page', () => {
  it('keeps a working copy whose save failed, with the failure, and stores it on the next Save', async () => {
    let refuse = true;
    const stored: Record<string, unknown>[] = [];
    fakeBackEnd({
      get_all_book_notes: () => [note('n1'), note('n2', { title: '' })],
      update_book_note: (args) => {
        if (refuse) throw { type: 'invalid', message: 'Invalid project: Database error: disk I/O error' };
        stored.push(args);
        return null;
      },
    });
    render(<BookNotesPage />);
    const title = (await screen.findByPlaceholderText('Note title')) as HTMLInputElement;
    expect(title.value).toBe('Note n1');
    expect(screen.getByText('Untitled')).toBeTruthy();
    fireEvent.change(title, { target: { value: 'Lighthouse keeper' } });
    fireEvent.click(screen.getByRole('button', { name: 'Pin note' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Invalid project: Database error: disk I/O error')).toBeTruthy();
    expect((screen.getByPlaceholderText('Note title') as HTMLInputElement).value).toBe('Lighthouse keeper');
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
    refuse = false;
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(stored).toHaveLength(1));
    expect(stored[0]).toMatchObject({ id: 'n1', title: 'Lighthouse keeper', pinned: true, content: '', tags: '' });
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Save' })).toBeNull());
  });

  it('discarding a pin leaves the stored note unpinned', async () => {
    fakeBackEnd({ get_all_book_notes: () => [note('n1'), note('n2')] });
    render(<BookNotesPage />);
    await screen.findByPlaceholderText('Note title');
    fireEvent.click(screen.getByRole('button', { name: 'Pin note' }));
    fireEvent.click(screen.getByText('Note n2'));
    fireEvent.click(await screen.findByRole('button', { name: 'Discard' }));
    expect(((await screen.findByPlaceholderText('Note title')) as HTMLInputElement).value).toBe('Note n2');
    fireEvent.click(screen.getByText('Note n1'));
    expect(await screen.findByRole('button', { name: 'Pin note' })).toBeTruthy();
  });
});
