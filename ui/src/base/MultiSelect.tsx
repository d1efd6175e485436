// Chosen entries as chips over a filtered list of the others; Enter adds the first match.
import { useEffect, useRef, useState } from 'react';

/** One choice of a multi-select: its value and label. */
export interface Option {
  value: string;
  label: string;
}

/** A list of choices where any number can be ticked. */
export function MultiSelect({ options, value, onChange, placeholder, disabled }: {
  options: Option[];
  value: string[];
  onChange(next: string[]): void;
  placeholder?: string;
  disabled?: boolean;
}) {
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const chosen = value.map((id) => options.find((option) => option.value === id) ?? { value: id, label: id });
  const remaining = options.filter((option) => !value.includes(option.value) && option.label.toLowerCase().includes(text.toLowerCase()));

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const add = (option: Option) => {
    onChange([...value, option.value]);
    setText('');
  };

  return (
    <div ref={ref} className={`multi-select${disabled ? ' multi-select--disabled' : ''}`}>
      <div className="multi-select__chips">
        {chosen.map((option) => (
          <span key={option.value} className="chip">
            {option.label}
            {!disabled && (
              <button type="button" className="chip__remove" aria-label={`Remove ${option.label}`} onClick={() => onChange(value.filter((id) => id !== option.value))}>
                ✕
              </button>
            )}
          </span>
        ))}
        <input
          className="multi-select__input"
          value={text}
          placeholder={chosen.length === 0 ? placeholder : undefined}
          disabled={disabled}
          onChange={(event) => {
            setText(event.target.value);
            setOpen(true);
          }}
          onFocus={() => setOpen(true)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              if (remaining[0]) add(remaining[0]);
            } else if (event.key === 'Backspace' && text === '' && value.length > 0) {
              onChange(value.slice(0, -1));
            } else if (event.key === 'Escape') {
              event.stopPropagation();
              setOpen(false);
            }
          }}
        />
      </div>
      {open && !disabled && remaining.length > 0 && (
        <ul className="multi-select__list" role="listbox">
          {remaining.map((option) => (
            <li key={option.value} role="option" aria-selected={false} className="multi-select__option" onMouseDown={(event) => event.preventDefault()} onClick={() => add(option)}>
              {option.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
