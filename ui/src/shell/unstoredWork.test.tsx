// What the author did and the back end did not store is shown, never dropped; the page's own skippable
// steps go through bestEffort.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { FailureNotices } from '../base/FailureNotices';
import { useFailureNotices } from '../base/failureNotices';
import { useChatStore } from '../chat/chatStore';
import { readMarkers, writeMarkers } from '../chat/markers';
import { removeSceneNote } from '../editor/sceneNotes';
import { useExportStore } from '../export/exportStore';
import { setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import type { ChatMessage } from '../model/chatTypes';
import { useProjectStore } from '../model/projectStore';
import { useWorkspaceStore } from '../model/workspaceStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';

const root = join(__dirname, '..');

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'test' ? [] : sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !entry.name.includes('.test.') ? [path] : [];
  });
}

afterEach(() => {
  cleanup();
  useFailureNotices.setState({ notices: [] });
  useChatStore.getState().reset();
  useExportStore.getState().closeDialog();
  useProjectStore.setState({ activeProject: null });
  setTransport(null);
  setPlatform(null);
});

describe('failures of the page', () => {
  it('are never swallowed by an empty handler', () => {
    const swallowing = /\.catch\(\s*(\(\s*\w*\s*\)|\w+)\s*=>\s*(\{\s*\}|undefined|void 0)\s*\)/;
    const found = sourceFiles(root).flatMap((path) =>
      readFileSync(path, 'utf8')
        .split('\n')
        .flatMap((line, index) => (swallowing.test(line) ? [`${relative(root, path)}:${index + 1}`] : [])),
    );
    expect(found).toEqual([]);
  });

  it("of a chat message, a proposal's status, a note's deletion and the export choices are each shown, and Retry stores them", async () => {
    const failing = new Set(['add_chat_message', 'update_chat_message_content', 'delete_reader_note', 'save_export_override']);
    const stored: string[] = [];
    const refuse = (command: string) => () => {
      if (failing.has(command)) throw { type: 'database', message: 'Database error: disk I/O error' };
      stored.push(command);
      return null;
    };
    fakeBackEnd({
      add_chat_message: refuse('add_chat_message'),
      update_chat_message_content: refuse('update_chat_message_content'),
      delete_reader_note: refuse('delete_reader_note'),
      save_export_override: refuse('save_export_override'),
      save_export_last_selection: () => null,
      export_book_content: () => ({ book_name: 'Tides', chapters: [] }),
      get_export_last_selection: () => ['print-book-trade', 'pdf'],
      get_project_author: () => '',
      get_export_overrides: () => [],
      set_preview_content: () => null,
      clear_preview_content: () => null,
      get_book_cover_path: () => '',
      generate_preview: (args) => ({ svgs: [], totalPages: 0, requestId: args.requestId }),
    });
    render(<FailureNotices />);
    useProjectStore.setState({ activeProject: testProject() });
    useWorkspaceStore.setState({ books: [{ id: 'b1', sort_order: 0 }] as never, selection: null });

    // The author's own message, sent into an open conversation.
    useChatStore.setState({ projectId: 'p1', activeGroupId: 'g1', messages: [] });
    await act(() => useChatStore.getState().sendMessage('p1', 'Where is the lighthouse?'));
    useChatStore.getState().stop();

    // Dismissing a proposal card stores the message with the card's new status.
    const withCard: ChatMessage = {
      id: 'm1',
      group_id: 'g1',
      role: 'assistant',
      content: writeMarkers({ ...readMarkers('Here.'), proposals: [{ tool_name: 'create_character', arguments: { name: 'Ada' }, status: 'proposed' }] }),
      token_count: null,
      created_at: '2026-01-01T00:00:00Z',
    };
    useChatStore.setState({ messages: [withCard] });
    await act(async () => useChatStore.getState().dismissAll('p1', 'm1'));

    // A note deleted in the Editor's panel.
    let reread = 0;
    await act(() =>
      removeSceneNote('p1', { id: 'n1', scene_id: 's1', note_type: 'general', color: 'blue', content: '', anchor_text: '', anchor_offset: 0, anchor_length: 0 }, () => {
        reread += 1;
      }),
    );

    // The export choices after an export (its save dialog cancelled).
    setPlatform({ saveDialog: async () => null });
    await act(() => useExportStore.getState().openDialog());
    useExportStore.getState().setFormat('word');
    await act(() => useExportStore.getState().doExport());

    await screen.findAllByRole('alert');
    const texts = screen.getAllByRole('alert').map((notice) => notice.textContent);
    for (const what of ['your chat message', "the status of the reply's proposals", 'the deletion of the note', 'the export choices']) {
      expect(texts).toContainEqual(expect.stringContaining(`Not stored: ${what}. Database error: disk I/O error`));
    }
    expect([stored, reread]).toEqual([[], 0]);

    failing.clear();
    for (const retry of screen.getAllByRole('button', { name: 'Retry' })) await act(async () => fireEvent.click(retry));
    await act(async () => {});
    expect(screen.queryAllByRole('alert')).toEqual([]);
    expect(stored.sort()).toEqual(['add_chat_message', 'delete_reader_note', 'save_export_override', 'update_chat_message_content']);
    expect(reread).toBe(1);
  });
});
