// The find and replace bar under the Editor's toolbar.
import type { Editor } from '@tiptap/core';
import { useEditorState } from '@tiptap/react';
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { clearSearch, moveResult, replaceAll, replaceCurrent, searchState, setReplaceTerm, setSearchTerm } from './searchReplace';

interface Props {
  editor: Editor;
  fieldRef: RefObject<HTMLInputElement | null>;
  /** A search text handed over by another page: set at once, then moved to its next result once. */
  initialTerm?: string;
  onClose(): void;
}

export function FindBar({ editor, fieldRef, initialTerm, onClose }: Props) {
  const search = useEditorState({ editor, selector: ({ editor: e }) => (e ? searchState(e) : null) });
  const movedOnce = useRef(false);

  useEffect(() => {
    fieldRef.current?.focus();
    fieldRef.current?.select();
    if (initialTerm) setSearchTerm(editor, initialTerm);
  }, [editor, fieldRef, initialTerm]);

  useEffect(() => {
    if (!initialTerm || movedOnce.current || !search || search.results.length === 0) return;
    movedOnce.current = true;
    step(1);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [search?.results.length]);

  if (!search) return null;
  const total = search.results.length;

  const step = (direction: 1 | -1) => {
    editor.commands.focus();
    moveResult(editor, direction);
    fieldRef.current?.focus();
  };
  const close = () => {
    clearSearch(editor);
    onClose();
    editor.commands.focus();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const key = event.key.toLowerCase();
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    } else if (key === 'g' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      event.stopPropagation();
      step(event.shiftKey ? -1 : 1);
    }
  };

  return (
    <div className="find-replace" role="search">
      <div className="find-replace__row">
        <input
          ref={fieldRef}
          className="find-replace__field"
          placeholder="Find..."
          aria-label="Find"
          value={search.searchTerm}
          onChange={(event) => setSearchTerm(editor, event.target.value)}
          onKeyDown={onKeyDown}
        />
        <span className="find-replace__count" aria-live="polite">
          {search.searchTerm === '' ? '' : `${total === 0 ? 0 : search.currentIndex + 1} / ${total}`}
        </span>
        <button type="button" className="find-replace__btn" title="Previous (Shift+Enter)" disabled={total === 0} onClick={() => step(-1)}>
          ▲
        </button>
        <button type="button" className="find-replace__btn" title="Next (Enter)" disabled={total === 0} onClick={() => step(1)}>
          ▼
        </button>
        <button type="button" className="find-replace__btn" title="Close (Esc)" onClick={close}>
          ×
        </button>
      </div>
      <div className="find-replace__row">
        <input
          className="find-replace__field"
          placeholder="Replace..."
          aria-label="Replace"
          value={search.replaceTerm}
          onChange={(event) => setReplaceTerm(editor, event.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="find-replace__btn" title="Replace current" disabled={total === 0} onClick={() => replaceCurrent(editor)}>
          Replace
        </button>
        <button type="button" className="find-replace__btn" title="Replace all" disabled={total === 0} onClick={() => replaceAll(editor)}>
          All
        </button>
      </div>
    </div>
  );
}
