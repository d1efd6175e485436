import { Editor } from '@tiptap/core';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { chapterExtensions } from './extensions';
import { FindBar } from './FindBar';
import { SearchReplace } from './searchReplace';

let editor: Editor;
afterEach(() => editor?.destroy());

describe('the find bar', () => {
  it.each([
    ['', ''],
    ['absent', '0 / 0'],
    ['the', '1 / 2'],
  ])('searching %j counts %j', (term, count) => {
    editor = new Editor({ element: document.createElement('div'), extensions: chapterExtensions([SearchReplace]), content: '<p>The theme</p>' });
    const { container } = render(<FindBar editor={editor} fieldRef={createRef()} onClose={() => {}} />);
    act(() => {
      fireEvent.change(screen.getByPlaceholderText('Find...'), { target: { value: term } });
    });
    expect(container.querySelector('.find-replace__count')!.textContent).toBe(count);
    expect((screen.getByTitle('Replace all') as HTMLButtonElement).disabled).toBe(count === '' || count === '0 / 0');
  });
});
