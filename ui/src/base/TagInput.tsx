// Tags as chips; Enter, a comma or leaving the field adds the trimmed text once.
import { useState } from 'react';

/** A field of tags shown as chips; Enter, a comma or leaving the field adds the typed one. */
export function TagInput({ value, onChange, placeholder, disabled }: {
  value: string[];
  onChange(next: string[]): void;
  placeholder?: string;
  disabled?: boolean;
}) {
  const [text, setText] = useState('');
  const commit = () => {
    const tag = text.trim();
    setText('');
    if (tag && !value.includes(tag)) onChange([...value, tag]);
  };
  return (
    <div className={`tag-input${disabled ? ' tag-input--disabled' : ''}`}>
      {value.map((tag) => (
        <span key={tag} className="chip">
          {tag}
          {!disabled && (
            <button type="button" className="chip__remove" aria-label={`Remove ${tag}`} onClick={() => onChange(value.filter((entry) => entry !== tag))}>
              ✕
            </button>
          )}
        </span>
      ))}
      <input
        className="tag-input__input"
        value={text}
        placeholder={value.length === 0 ? placeholder : undefined}
        disabled={disabled}
        onChange={(event) => {
          const next = event.target.value;
          if (next.endsWith(',')) {
            const tag = next.slice(0, -1).trim();
            setText('');
            if (tag && !value.includes(tag)) onChange([...value, tag]);
          } else setText(next);
        }}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            commit();
          } else if (event.key === 'Backspace' && text === '' && value.length > 0) {
            onChange(value.slice(0, -1));
          }
        }}
      />
    </div>
  );
}
