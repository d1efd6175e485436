// A character's relationships as cards: added, edited, turned round and deleted at once, outside the form.
import { useEffect, useState } from 'react';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { errorMessage } from '../ipc';
import { directionArrow, directionSteps, otherSide } from './entityModel';
import { RELATIONSHIP_TYPES, relationshipTypeColor } from './relationshipTypes';
import { useStoryBibleStore } from '../model/storyBibleStore';
import type { Relationship } from '../model/bibleTypes';
import {
  addRelationship,
  deleteRelationship,
  getRelationshipsForCharacter,
  swapRelationshipDirection,
  updateRelationship,
} from '../ipc/calls';

export function CharacterRelationships({ projectId, characterId }: { projectId: string; characterId: string }) {
  const characters = useStoryBibleStore((s) => s.characters);
  const [relationships, setRelationships] = useState<Relationship[]>([]);
  const [adding, setAdding] = useState(false);
  const [otherId, setOtherId] = useState('');
  const [newType, setNewType] = useState('ally');
  const [newLabel, setNewLabel] = useState('');
  const [editing, setEditing] = useState<{ id: string; type: string; label: string } | null>(null);
  const [deleting, setDeleting] = useState<Relationship | null>(null);
  const [error, setError] = useState<string | null>(null);

  const fail = (what: string, failure: unknown) => {
    console.error(what, failure);
    setError(errorMessage(failure));
  };

  const reload = async () => {
    try {
      setRelationships(await getRelationshipsForCharacter({ projectId, characterId }));
      return true;
    } catch (failure) {
      fail('Failed to load relationships:', failure);
      return false;
    }
  };

  useEffect(() => {
    setRelationships([]);
    setAdding(false);
    setEditing(null);
    setError(null);
    void reload();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectId, characterId]);

  const resetForm = () => {
    setAdding(false);
    setOtherId('');
    setNewType('ally');
    setNewLabel('');
  };

  const add = async () => {
    try {
      await addRelationship({ projectId, characterAId: characterId, characterBId: otherId, relType: newType, label: newLabel, bidirectional: null });
    } catch (failure) {
      fail('Failed to add relationship:', failure);
      return;
    }
    if (await reload()) setError(null);
    resetForm();
  };

  const saveEdit = async (relationship: Relationship) => {
    if (!editing) return;
    try {
      await updateRelationship({ projectId, id: relationship.id, relType: editing.type, label: editing.label, bidirectional: relationship.bidirectional });
    } catch (failure) {
      fail('Failed to update relationship:', failure);
      return;
    }
    if (await reload()) setError(null);
    setEditing(null);
  };

  const cycle = async (relationship: Relationship) => {
    try {
      for (const step of directionSteps(relationship, characterId)) {
        if (step.kind === 'swap') await swapRelationshipDirection({ projectId, id: relationship.id });
        else await updateRelationship({ projectId, id: relationship.id, relType: relationship.type, label: relationship.label, bidirectional: step.bidirectional });
      }
    } catch (failure) {
      fail('Failed to cycle direction:', failure);
      await reload();
      return;
    }
    if (await reload()) setError(null);
  };

  const remove = async (relationship: Relationship) => {
    setDeleting(null);
    try {
      await deleteRelationship({ projectId, id: relationship.id });
      setRelationships((list) => list.filter((candidate) => candidate.id !== relationship.id));
      if (editing?.id === relationship.id) setEditing(null);
      setError(null);
    } catch (failure) {
      fail('Failed to delete relationship:', failure);
    }
  };

  const related = new Set(relationships.map((relationship) => otherSide(relationship, characterId).id));
  const candidates = characters.filter((character) => character.id !== characterId && !related.has(character.id));

  return (
    <section className="entity-section">
      <div className="entity-form__section-title">
        <h3>Relationships</h3>
      </div>
      {error && (
        <p className="entity-section__error" role="alert">
          {error}
        </p>
      )}
      {relationships.length === 0 && !adding && <p className="entity-section__empty">No relationships yet. Connect this character to others.</p>}
      {relationships.map((relationship) => {
        const color = relationshipTypeColor(relationship.type);
        const arrow = directionArrow(relationship, characterId);
        const other = otherSide(relationship, characterId);
        const edit = editing?.id === relationship.id ? editing : null;
        return (
          <div key={relationship.id} className="relationship-card">
            <span className="relationship-card__dot" style={{ background: color }} />
            <div className="relationship-card__body">
              <div className="relationship-card__name">
                <span className="relationship-card__arrow" style={{ color }}>
                  {arrow}
                </span>{' '}
                {other.name}
              </div>
              {edit ? (
                <div className="relationship-card__edit">
                  <div className="relationship-card__direction">
                    <span>Direction</span>
                    <button type="button" className="btn btn--ghost btn--sm" title="Click to cycle: ⟷ ⟶ ⟵" onClick={() => void cycle(relationship)}>
                      {arrow}
                    </button>
                  </div>
                  <select className="field__input" aria-label="Type" value={edit.type} onChange={(event) => setEditing({ ...edit, type: event.target.value })}>
                    {RELATIONSHIP_TYPES.map((info) => (
                      <option key={info.type} value={info.type}>
                        {info.label}
                      </option>
                    ))}
                  </select>
                  <input className="field__input" placeholder="Label" value={edit.label} onChange={(event) => setEditing({ ...edit, label: event.target.value })} />
                  <div className="entity-section__buttons">
                    <button type="button" className="btn btn--primary btn--sm" onClick={() => void saveEdit(relationship)}>
                      Save
                    </button>
                    <button type="button" className="btn btn--sm" onClick={() => setEditing(null)}>
                      Cancel
                    </button>
                  </div>
                </div>
              ) : (
                <div className="relationship-card__label">{relationship.label || relationship.type}</div>
              )}
            </div>
            {!edit && (
              <span className="relationship-card__actions">
                <button
                  type="button"
                  className="btn btn--ghost btn--sm"
                  onClick={() => setEditing({ id: relationship.id, type: relationship.type, label: relationship.label })}
                >
                  Edit
                </button>
                <button type="button" className="btn btn--ghost btn--sm" onClick={() => setDeleting(relationship)}>
                  Del
                </button>
              </span>
            )}
          </div>
        );
      })}
      {adding ? (
        <div className="entity-section__form">
          <select autoFocus className="field__input" aria-label="Character" value={otherId} onChange={(event) => setOtherId(event.target.value)}>
            <option value="">Select character...</option>
            {candidates.map((character) => (
              <option key={character.id} value={character.id}>
                {character.name || 'Untitled'}
              </option>
            ))}
          </select>
          <select className="field__input" aria-label="Type" value={newType} onChange={(event) => setNewType(event.target.value)}>
            {RELATIONSHIP_TYPES.map((info) => (
              <option key={info.type} value={info.type}>
                {info.label}
              </option>
            ))}
          </select>
          <input className="field__input" placeholder="Label (optional)" value={newLabel} onChange={(event) => setNewLabel(event.target.value)} />
          <div className="entity-section__buttons">
            <button type="button" className="btn btn--primary btn--sm" disabled={!otherId} onClick={() => void add()}>
              Add
            </button>
            <button type="button" className="btn btn--sm" onClick={resetForm}>
              Cancel
            </button>
          </div>
        </div>
      ) : (
        <button type="button" className="btn btn--ghost btn--sm entity-section__add" onClick={() => setAdding(true)}>
          + Add Relationship
        </button>
      )}
      <ConfirmDialog
        open={deleting !== null}
        title="Delete relationship?"
        message={
          deleting ? `Are you sure you want to delete the ${deleting.type} relationship with "${otherSide(deleting, characterId).name}"? This cannot be undone.` : ''
        }
        onCancel={() => setDeleting(null)}
        onConfirm={() => deleting && void remove(deleting)}
      />
    </section>
  );
}
