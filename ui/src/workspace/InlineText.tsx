// A planning text edited in place: saved 800 ms after the last keystroke and when left. A failed save keeps
// the typed text in the field with the failure's message; leaving the field tries again.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { usePendingSave } from '../base/pendingSaves';

const INLINE_SAVE_DELAY_MS = 800;

export interface InlineTextProps {
  value: string;
  placeholder: string;
  editPlaceholder?: string;
  disabled?: boolean;
  className: string;
  /** Answers null when stored, else the failure's text. */
  onSave(text: string): Promise<string | null>;
  /** Starts in the field (the edit button of a chapter summary). */
  editing?: boolean;
  onEditingChange?(editing: boolean): void;
  label: string;
}

export function InlineText({ value, placeholder, editPlaceholder, disabled, className, onSave, editing: startEditing, onEditingChange, label }: InlineTextProps) {
  const [editing, setEditingState] = useState(false);
  const [draft, setDraft] = useState(value);
  const [failure, setFailure] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const stored = useRef(value);
  const saves = useRef(0);
  const draftRef = useRef(draft);
  draftRef.current = draft;

  const setEditing = (flag: boolean) => {
    setEditingState(flag);
    onEditingChange?.(flag);
  };

  useEffect(() => {
    if (startEditing && !editing && !disabled) begin();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [startEditing]);

  // A reread store changes what is shown, never a field being edited.
  useEffect(() => {
    if (!editing) {
      setDraft(value);
      stored.current = value;
    }
  }, [value, editing]);

  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  useLayoutEffect(() => {
    const element = field.current;
    if (!element) return;
    element.style.height = 'auto';
    element.style.height = `${element.scrollHeight}px`;
  }, [draft, editing]);

  function begin() {
    setDraft(value);
    stored.current = value;
    setFailure(null);
    setEditing(true);
    requestAnimationFrame(() => {
      const element = field.current;
      if (!element) return;
      element.focus();
      element.setSelectionRange(element.value.length, element.value.length);
    });
  }

  const save = async (): Promise<boolean> => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const text = draftRef.current;
    if (text === stored.current && failure === null) return true;
    const mine = ++saves.current;
    const problem = await onSave(text);
    // Only the latest save decides what the field shows.
    if (mine !== saves.current) return problem === null;
    if (problem === null) {
      stored.current = text;
      if (draftRef.current === text) setFailure(null);
      return true;
    }
    setFailure(problem);
    return false;
  };

  const leave = async () => {
    if (await save()) setEditing(false);
  };

  // Typed text not yet stored is written before the window closes or the page goes away.
  const failureRef = useRef(failure);
  failureRef.current = failure;
  usePendingSave(editing, save, () => draftRef.current !== stored.current || failureRef.current !== null);

  if (!editing) {
    return (
      <div
        className={`${className}${value ? '' : ` ${className}--placeholder`}${disabled ? ` ${className}--locked` : ''}`}
        role={disabled ? undefined : 'button'}
        tabIndex={disabled ? undefined : 0}
        aria-label={disabled ? undefined : `${label}: ${value || placeholder}`}
        onClick={(event) => {
          if (disabled) return;
          event.stopPropagation();
          begin();
        }}
        onKeyDown={(event) => {
          if (!disabled && event.key === 'Enter') {
            event.preventDefault();
            event.stopPropagation();
            begin();
          }
        }}
        onDoubleClick={(event) => event.stopPropagation()}
      >
        {value || placeholder}
      </div>
    );
  }

  return (
    <div className={`${className}-editing`} onClick={(event) => event.stopPropagation()} onDoubleClick={(event) => event.stopPropagation()}>
      <textarea
        ref={field}
        className={`inline-text__field${failure ? ' inline-text__field--failed' : ''}`}
        aria-label={label}
        rows={2}
        placeholder={editPlaceholder ?? placeholder}
        value={draft}
        onPointerDown={(event) => event.stopPropagation()}
        onChange={(event) => {
          setDraft(event.target.value);
          if (timer.current) clearTimeout(timer.current);
          timer.current = setTimeout(() => void save(), INLINE_SAVE_DELAY_MS);
        }}
        onBlur={() => void leave()}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Escape') {
            event.preventDefault();
            field.current?.blur();
          }
        }}
      />
      {failure && (
        <p className="inline-text__error" role="alert" title={failure}>
          {`Not saved: ${failure}`}
        </p>
      )}
    </div>
  );
}
