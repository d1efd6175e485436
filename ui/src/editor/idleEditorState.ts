// What the Editor's controls show of the editor (marks, undo), read when the browser is idle after a change
// rather than inside each keystroke's transaction.
import type { Editor } from '@tiptap/core';
import { useEffect, useRef, useState } from 'react';
import { whenIdle } from '../base/idle';

function sameValues<T extends object>(a: T, b: T): boolean {
  const keys = Object.keys(a) as (keyof T)[];
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

/**
 * `selector`'s answer for `editor`, read at once and again when idle after transactions (several in a row are
 * read once); a component re-renders only when a value changed. The answer's values are compared one by one.
 */
export function useIdleEditorState<T extends object>(editor: Editor, selector: (editor: Editor) => T): T {
  const [state, setState] = useState(() => selector(editor));
  const latest = useRef(selector);
  latest.current = selector;
  useEffect(() => {
    let cancel: (() => void) | null = null;
    const read = () => {
      cancel = null;
      if (editor.isDestroyed) return;
      const next = latest.current(editor);
      setState((previous) => (sameValues(previous, next) ? previous : next));
    };
    const schedule = () => {
      cancel ??= whenIdle(read);
    };
    read();
    editor.on('transaction', schedule);
    return () => {
      editor.off('transaction', schedule);
      cancel?.();
    };
  }, [editor]);
  return state;
}
