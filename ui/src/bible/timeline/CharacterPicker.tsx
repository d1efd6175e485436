// The knowledge matrix's character picker: the characters not yet in the matrix, filtered by name.
import { useEffect, useState } from 'react';
import type { Character } from '../../model/bibleTypes';

export interface CharacterPickerProps {
  characters: Character[];
  onChoose(character: Character): void;
  onClose(): void;
}

export function CharacterPicker({ characters, onChoose, onClose }: CharacterPickerProps) {
  const [filter, setFilter] = useState('');
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);
  const shown = characters.filter((c) => c.name.toLowerCase().includes(filter.toLowerCase()));
  return (
    <div className="km-picker__overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="km-picker" role="dialog" aria-modal="true" aria-labelledby="km-picker-title">
        <h2 id="km-picker-title" className="km-picker__title">
          Add Character
        </h2>
        <input autoFocus className="field__input km-picker__filter" placeholder="Filter characters..." value={filter} onChange={(e) => setFilter(e.target.value)} />
        <div className="km-picker__list">
          {shown.map((c) => (
            <button key={c.id} type="button" className="km-picker__option" onClick={() => onChoose(c)}>
              <span className="km-picker__name">{c.name}</span>
              {c.role && <span className="km-picker__role">{c.role}</span>}
            </button>
          ))}
          {shown.length === 0 && <div className="km-picker__empty">{characters.length === 0 ? 'All characters have been added' : 'No matching characters'}</div>}
        </div>
        <div className="modal__actions">
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
