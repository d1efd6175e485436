// The dialog that creates a relationship in the form of a sentence: A, the connector, B.
import * as Dialog from '@radix-ui/react-dialog';
import { useState } from 'react';
import { errorMessage } from '../../ipc';
import { relationshipTypeColor, relationshipTypeLabel, RELATIONSHIP_TYPES } from '../relationshipTypes';
import type { MapCharacter } from './mapGeometry';
import type { Relationship } from './records';
import { connector, directionFor, PLURALS, previewSentence } from './sentences';

export interface AddRelationshipDialogProps {
  characters: MapCharacter[];
  initialA: string | null;
  onAdd(a: string, b: string, type: string, label: string, bidirectional: boolean): Promise<Relationship | null>;
  onClose(): void;
}

const FAILED = 'Failed to create relationship. It may already exist between these characters.';

function CharacterPicker({ characters, value, onChange, autoFocus, label }: {
  characters: MapCharacter[];
  value: string | null;
  onChange(id: string | null): void;
  autoFocus: boolean;
  label: string;
}) {
  const [search, setSearch] = useState('');
  const chosen = characters.find((c) => c.id === value);
  if (chosen) {
    return (
      <button
        type="button"
        className="rel-add__chosen"
        title="Change"
        onClick={() => {
          setSearch(chosen.name);
          onChange(null);
        }}
      >
        <span className="rel-add__avatar">{chosen.name.charAt(0).toUpperCase()}</span>
        {chosen.name}
      </button>
    );
  }
  const matches = characters.filter((c) => c.name.toLowerCase().includes(search.toLowerCase()));
  return (
    <div className="rel-add__picker">
      <input autoFocus={autoFocus} aria-label={label} className="rel-add__search" placeholder="Choose character..." value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="rel-add__list">
        {matches.map((c) => (
          <button key={c.id} type="button" className="rel-add__option" onClick={() => onChange(c.id)}>
            {c.name}
          </button>
        ))}
        {matches.length === 0 && <div className="rel-add__none">No matches</div>}
      </div>
    </div>
  );
}

export function AddRelationshipDialog({ characters, initialA, onAdd, onClose }: AddRelationshipDialogProps) {
  const [type, setType] = useState('ally');
  const [a, setA] = useState<string | null>(initialA);
  const [b, setB] = useState<string | null>(null);
  const [label, setLabel] = useState('');
  const [mutual, setMutual] = useState(true);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const nameOf = (id: string | null) => characters.find((c) => c.id === id)?.name ?? '';
  const chooseType = (next: string) => {
    setType(next);
    setMutual(directionFor(next, mutual));
  };
  const submit = async () => {
    if (!a || !b || a === b) return;
    setBusy(true);
    setFailure(null);
    try {
      const created = await onAdd(a, b, type, label, mutual);
      if (created) onClose();
      else setFailure(FAILED);
    } catch (error) {
      setFailure(errorMessage(error));
    } finally {
      setBusy(false);
    }
  };
  const plural = PLURALS[type];
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="modal rel-add" aria-describedby={undefined}>
          <div className="rel-add__header">
            <Dialog.Title className="modal__title">New Relationship</Dialog.Title>
            <Dialog.Close className="btn btn--ghost btn--sm" aria-label="Close">
              ✕
            </Dialog.Close>
          </div>
          <div className="rel-add__section">
            <div className="rel-add__caption">Type</div>
            <div className="rel-add__pills">
              {RELATIONSHIP_TYPES.filter((info) => info.type !== 'child').map((info) => (
                <button
                  key={info.type}
                  type="button"
                  className={`rel-add__pill${info.type === type ? ' rel-add__pill--active' : ''}`}
                  aria-pressed={info.type === type}
                  style={info.type === type ? { background: `${info.color}22`, borderColor: info.color, color: info.color } : undefined}
                  onClick={() => chooseType(info.type)}
                >
                  <span className="rel-dot" style={{ background: relationshipTypeColor(info.type) }} />
                  {relationshipTypeLabel(info.type)}
                </button>
              ))}
            </div>
          </div>
          <div className="rel-add__sentence">
            <CharacterPicker characters={characters} value={a} onChange={setA} autoFocus label="Character A" />
            <span className="rel-add__connector">{connector(type)}</span>
            <CharacterPicker characters={characters.filter((c) => c.id !== a)} value={b} onChange={setB} autoFocus={false} label="Character B" />
            {plural && (
              <span className="rel-add__suffix">
                are <strong>{plural}</strong>
              </span>
            )}
          </div>
          {a && b && <div className="rel-add__preview">{previewSentence(nameOf(a), nameOf(b), type, label, mutual)}</div>}
          <label className="rel-add__section">
            <span className="rel-add__caption">Label (optional)</span>
            <input className="field__input" placeholder="e.g. childhood friends, business partners..." value={label} onChange={(e) => setLabel(e.target.value)} />
          </label>
          {type === 'custom' && (
            <div className="rel-add__section">
              <div className="rel-add__caption">Direction</div>
              <div className="rel-add__direction">
                <button type="button" className={`btn btn--sm${mutual ? ' btn--accent' : ''}`} aria-pressed={mutual} onClick={() => setMutual(true)}>
                  ⟷ Mutual
                </button>
                <button type="button" className={`btn btn--sm${!mutual ? ' btn--accent' : ''}`} aria-pressed={!mutual} onClick={() => setMutual(false)}>
                  → One way
                </button>
              </div>
            </div>
          )}
          {failure && (
            <div className="rel-add__error" role="alert">
              {failure}
            </div>
          )}
          <div className="modal__actions">
            <button type="button" className="btn" disabled={busy} onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="btn btn--primary" disabled={busy || !a || !b || a === b} onClick={() => void submit()}>
              {busy ? 'Adding...' : 'Add Relationship'}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
