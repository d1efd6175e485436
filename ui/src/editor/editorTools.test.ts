import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AiHighlight, AI_HIGHLIGHT_MS, aiHighlightKey, highlightRange } from './aiHighlight';
import { chapterExtensions } from './extensions';
import { FocusMode, setFocusMode } from './focusMode';

let editor: Editor;
afterEach(() => {
  editor?.destroy();
  vi.useRealTimers();
});

const classesOf = (selector: string) => Array.from(editor.view.dom.querySelectorAll(selector), (el) => el.textContent);

describe('focus mode', () => {
  it('dims every top-level block but the one holding the cursor, following it', () => {
    editor = new Editor({ element: document.createElement('div'), extensions: chapterExtensions([FocusMode]), content: '<p>one</p><p>two</p><p>three</p>' });
    setFocusMode(editor, true);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 7)));
    expect([classesOf('.focus-active'), classesOf('.focus-dimmed')]).toEqual([['two'], ['one', 'three']]);
    setFocusMode(editor, false);
    expect(classesOf('.focus-dimmed')).toEqual([]);
  });
});

describe('the AI highlight', () => {
  it('lasts 2500 ms, is replaced by a later request and moves with edits', () => {
    vi.useFakeTimers();
    editor = new Editor({ element: document.createElement('div'), extensions: chapterExtensions([AiHighlight]), content: '<p>one two</p>' });
    highlightRange(editor, 1, 4);
    vi.advanceTimersByTime(AI_HIGHLIGHT_MS - 500);
    highlightRange(editor, 5, 8);
    editor.view.dispatch(editor.state.tr.insertText('zero ', 1));
    expect(aiHighlightKey.getState(editor.state)).toEqual({ from: 10, to: 13 });
    expect(classesOf('.ai-highlight')).toEqual(['two']);
    vi.advanceTimersByTime(AI_HIGHLIGHT_MS - 1);
    expect(classesOf('.ai-highlight')).toEqual(['two']);
    vi.advanceTimersByTime(1);
    expect(classesOf('.ai-highlight')).toEqual([]);
  });
});
