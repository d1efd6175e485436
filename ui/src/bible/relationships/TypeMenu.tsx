// The phase editor's type menu: the types grouped by view tab, "custom" last.
import { useEffect, useRef, useState } from 'react';
import { relationshipTypeColor, relationshipTypeLabel } from '../relationshipTypes';
import { typeMenuGroups } from './viewTabs';

export function TypeMenu({ value, onChange }: { value: string; onChange(type: string): void }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);
  return (
    <div ref={ref} className="rel-type-dropdown">
      <button type="button" className="rel-type-dropdown__trigger" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="rel-dot" style={{ background: relationshipTypeColor(value) }} />
        <span className="rel-type-dropdown__label">{relationshipTypeLabel(value)}</span>
        <span aria-hidden="true">{open ? '▲' : '▼'}</span>
      </button>
      {open && (
        <div className="rel-type-dropdown__menu" role="listbox">
          {typeMenuGroups().map((group) => (
            <div key={group.heading ?? 'other'} className="rel-type-dropdown__group">
              {group.heading && <div className="rel-type-dropdown__heading">{group.heading}</div>}
              {group.types.map((type) => (
                <button
                  key={type}
                  type="button"
                  role="option"
                  aria-selected={type === value}
                  className="rel-type-dropdown__option"
                  onClick={() => {
                    onChange(type);
                    setOpen(false);
                  }}
                >
                  <span className="rel-dot" style={{ background: relationshipTypeColor(type) }} />
                  {relationshipTypeLabel(type)}
                </button>
              ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
