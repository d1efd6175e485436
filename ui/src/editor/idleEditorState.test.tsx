import { Editor } from '@tiptap/core';
import { render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { chapterExtensions } from './extensions';
import { useIdleEditorState } from './idleEditorState';

let editor: Editor;
afterEach(() => editor?.destroy());

function Marks({ onRead }: { onRead(): void }) {
  const state = useIdleEditorState(editor, (e) => {
    onRead();
    return { bold: e.isActive('bold'), canUndo: e.can().undo() };
  });
  return <span data-testid="marks">{`${state.bold} ${state.canUndo}`}</span>;
}

describe('editor state read when idle', () => {
  it('follows the editor without reading it inside each transaction', async () => {
    editor = new Editor({ element: document.createElement('div'), extensions: chapterExtensions([]), content: '<p>Some words</p>' });
    const onRead = vi.fn();
    render(<Marks onRead={onRead} />);
    await waitFor(() => expect(screen.getByTestId('marks').textContent).toBe('false false'));
    const before = onRead.mock.calls.length;
    editor.commands.selectAll();
    editor.commands.toggleBold();
    for (const word of [' a', ' b', ' c']) editor.commands.insertContentAt(editor.state.doc.content.size - 1, word);
    expect(onRead.mock.calls.length).toBe(before);
    await waitFor(() => expect(screen.getByTestId('marks').textContent).toBe('true true'));
    expect(onRead.mock.calls.length).toBe(before + 1);
  });
});
