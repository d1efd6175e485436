import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AiHighlight, AI_HIGHLIGHT_MS, aiHighlightKey, highlightRange } from './aiHighlight';
import { chapterExtensions, reviewExtensions } from './extensions';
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

describe('the window keys in the writing editor', () => {
  const press = (target: Editor, init: KeyboardEventInit) => {
    // The key code as a browser gives it: the framework matches a shifted letter by its code.
    const keyCode = init.key!.toUpperCase().charCodeAt(0);
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, keyCode, ...init });
    target.view.dom.dispatchEvent(event);
    return event;
  };

  it.each([
    ['Ctrl+Shift+S (Save As, not strike)', false, { key: 'S', ctrlKey: true, shiftKey: true }],
    ['Ctrl+S (Save)', false, { key: 's', ctrlKey: true }],
    ['Ctrl+Shift+E (Export, not centring)', false, { key: 'E', ctrlKey: true, shiftKey: true }],
    ['Ctrl+Shift+F (the Workspace search)', false, { key: 'F', ctrlKey: true, shiftKey: true }],
    ['Ctrl+B (bold, the editor’s own)', true, { key: 'b', ctrlKey: true }],
  ])('%s: the editor takes it: %s', (_, taken, init) => {
    for (const make of [chapterExtensions, reviewExtensions]) {
      const editor = new Editor({ element: document.createElement('div'), extensions: make(), content: '<p>word</p>' });
      editor.commands.selectAll();
      expect(press(editor, init).defaultPrevented).toBe(taken);
      expect(editor.getHTML() !== '<p>word</p>').toBe(taken);
      editor.destroy();
    }
  });
});
