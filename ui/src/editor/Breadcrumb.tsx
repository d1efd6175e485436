// One part of the Editor's breadcrumb: plain text with one entry, otherwise a button opening a list.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

interface CrumbEntry {
  id: string;
  label: string;
}

interface Props {
  /** The part's name in "Switch …" and "Select …". */
  part: string;
  current: string | null;
  label: string;
  entries: CrumbEntry[];
  onChoose(id: string): void;
}

export function BreadcrumbPart({ part, current, label, entries, onChoose }: Props) {
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const root = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);

  if (entries.length <= 1) return <span className="breadcrumb-trigger">{label}</span>;

  const show = () => {
    setHighlight(Math.max(0, entries.findIndex((entry) => entry.id === current)));
    setOpen(true);
  };
  const choose = (id: string) => {
    setOpen(false);
    if (id !== current) onChoose(id);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!open) {
      if (event.key === 'Enter' || event.key === ' ' || event.key === 'ArrowDown') {
        event.preventDefault();
        show();
      }
      return;
    }
    const last = entries.length - 1;
    const moves: Record<string, number> = { ArrowDown: Math.min(last, highlight + 1), ArrowUp: Math.max(0, highlight - 1), Home: 0, End: last };
    if (event.key in moves) {
      event.preventDefault();
      setHighlight(moves[event.key]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(entries[highlight].id);
    } else if (event.key === 'Escape' || event.key === 'Tab') {
      setOpen(false);
    }
  };

  return (
    <span className="breadcrumb-dropdown" ref={root}>
      <button
        type="button"
        className="breadcrumb-trigger breadcrumb-trigger--button"
        title={`Switch ${part}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? setOpen(false) : show())}
        onKeyDown={onKeyDown}
      >
        {label} ▾
      </button>
      {open && (
        <ul className="breadcrumb-dropdown__menu" role="listbox" aria-label={`Select ${part}`}>
          {entries.map((entry, index) => (
            <li
              key={entry.id}
              role="option"
              aria-selected={entry.id === current}
              className={`breadcrumb-dropdown__item${index === highlight ? ' breadcrumb-dropdown__item--highlight' : ''}`}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => choose(entry.id)}
            >
              <span className="breadcrumb-dropdown__check">{entry.id === current ? '✓' : ''}</span>
              {entry.label}
            </li>
          ))}
        </ul>
      )}
    </span>
  );
}
