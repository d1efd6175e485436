import { afterEach, describe, expect, it } from 'vitest';
import { useEditorStore } from '../model/editorStore';
import { useWorkspaceStore } from '../model/workspaceStore';
import { exportErrorText, resolveExportBookId, sanitizeExportFileName } from './exportFlow';

describe('export file names and error texts', () => {
  it.each([
    ['My Book: Part 1/2', 'My Book_ Part 1_2'],
    ['   ', 'Untitled'],
    ['', 'Untitled'],
    ['/\\:*?"<>|', '_________'],
    ['  Tides  ', 'Tides'],
  ])('%j is offered as %j', (name, expected) => {
    expect(sanitizeExportFileName(name)).toBe(expected);
  });

  it.each([
    [new Error('disk full'), 'disk full'],
    [{ type: 'invalid', message: 'Invalid project: EPUB content failed: x' }, 'Invalid project: EPUB content failed: x'],
    ['plain', 'plain'],
    [42, '42'],
  ])('%j reads as %j', (error, text) => {
    expect(exportErrorText(error)).toBe(text);
  });
});

describe('resolveExportBookId', () => {
  const books = [
    { id: 'b2', sort_order: 1 },
    { id: 'b1', sort_order: 0 },
  ];
  const chapters = [{ id: 'c1', book_id: 'b2' }];
  const scenes = [{ id: 's1', chapter_id: 'c1' }];
  afterEach(() => {
    useEditorStore.setState({ bookId: null });
    useWorkspaceStore.setState({ books: [], chapters: [], scenes: [], selection: null });
  });

  it('takes the editor, then the selection, then the first book', () => {
    useWorkspaceStore.setState({ books, chapters, scenes, selection: null } as never);
    expect(resolveExportBookId()).toBe('b1');
    useWorkspaceStore.setState({ selection: { type: 'scene', id: 's1' } });
    expect(resolveExportBookId()).toBe('b2');
    useWorkspaceStore.setState({ selection: { type: 'chapter', id: 'c1' } });
    expect(resolveExportBookId()).toBe('b2');
    useWorkspaceStore.setState({ selection: { type: 'book', id: 'b9' } });
    expect(resolveExportBookId()).toBe('b9');
    useEditorStore.setState({ bookId: 'b7' });
    expect(resolveExportBookId()).toBe('b7');
    useEditorStore.setState({ bookId: null });
    useWorkspaceStore.setState({ books: [], selection: null });
    expect(resolveExportBookId()).toBeNull();
  });
});
