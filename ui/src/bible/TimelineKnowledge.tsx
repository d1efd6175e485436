// What an entity knows, or how it changes, from each timeline event on; stored at once, outside the form.
import { useEffect, useState } from 'react';
import { errorMessage } from '../ipc';
import { FieldInfo } from './EntityFields';
import { eventOptions } from './entityModel';
import { useTimelineStore } from '../model/timelineStore';
import { ensureTimeline } from '../model/timelineActions';
import type { KnowledgeEntry } from '../model/bibleTypes';
import { addKnowledgeEntry, deleteKnowledgeEntry, getKnowledgeForEntity, updateKnowledgeEntry } from '../ipc/calls';

const DEFAULT_COLOR = '#60a5fa';

export function TimelineKnowledge({ projectId, entityType, entityId }: { projectId: string; entityType: 'character' | 'location' | 'item'; entityId: string }) {
  const timelines = useTimelineStore((s) => s.timelines);
  const events = useTimelineStore((s) => s.events);
  const [entries, setEntries] = useState<KnowledgeEntry[]>([]);
  const [adding, setAdding] = useState(false);
  const [eventId, setEventId] = useState('');
  const [content, setContent] = useState('');
  const [editingId, setEditingId] = useState<string | null>(null);
  const [editText, setEditText] = useState('');
  const [error, setError] = useState<string | null>(null);

  const fail = (what: string, failure: unknown) => {
    console.error(what, failure);
    setError(errorMessage(failure));
  };

  useEffect(() => {
    ensureTimeline(projectId);
    let current = true;
    setEntries([]);
    setError(null);
    setAdding(false);
    setEditingId(null);
    getKnowledgeForEntity({ projectId, entityType, entityId }).then(
      (list) => current && setEntries(list),
      (failure) => current && fail('Failed to load knowledge entries:', failure),
    );
    return () => {
      current = false;
    };
  }, [projectId, entityType, entityId]);

  const closeForm = () => {
    setAdding(false);
    setEventId('');
    setContent('');
  };

  const add = async () => {
    try {
      const entry = await addKnowledgeEntry({ projectId, entityType, entityId, eventId, content: content.trim() });
      setEntries((list) => [...list, entry]);
      setError(null);
      closeForm();
    } catch (failure) {
      fail('Failed to add knowledge entry:', failure);
    }
  };

  const saveEdit = async (entry: KnowledgeEntry) => {
    const text = editText.trim();
    if (!text) return;
    try {
      await updateKnowledgeEntry({ projectId, id: entry.id, content: text });
      setEntries((list) => list.map((candidate) => (candidate.id === entry.id ? { ...candidate, content: text } : candidate)));
      setEditingId(null);
      setError(null);
    } catch (failure) {
      fail('Failed to update knowledge entry:', failure);
    }
  };

  const remove = async (entry: KnowledgeEntry) => {
    try {
      await deleteKnowledgeEntry({ projectId, id: entry.id });
      setEntries((list) => list.filter((candidate) => candidate.id !== entry.id));
      setError(null);
    } catch (failure) {
      fail('Failed to delete knowledge entry:', failure);
    }
  };

  const usedEvents = new Set(entries.map((entry) => entry.event_id));
  const options = eventOptions(timelines, events);

  return (
    <section className="entity-section">
      <div className="entity-form__section-title">
        <h3>Timeline Knowledge</h3>
        <FieldInfo>
          Record what this entity knows or how it changes at each timeline event. The AI uses this to give timeline-aware answers — for example, a
          character won't reference information they haven't learned yet, and a location will be described differently before and after it was
          destroyed.
        </FieldInfo>
      </div>
      {error && (
        <p className="entity-section__error" role="alert">
          {error}
        </p>
      )}
      {entries.length === 0 && !adding && <p className="entity-section__empty">No knowledge entries yet. Add what this entity knows or how it changes at each event.</p>}
      {entries.map((entry) => {
        const timeline = timelines.find((candidate) => candidate.id === entry.timeline_id);
        const color = entry.timeline_id && timeline ? timeline.color || DEFAULT_COLOR : DEFAULT_COLOR;
        const editing = editingId === entry.id;
        return (
          <div key={entry.id} className="knowledge-card">
            <div className="knowledge-card__head">
              <span className="knowledge-card__badge" style={{ borderColor: color, color }}>
                {timelines.length > 1 && entry.timeline_name ? `${entry.timeline_name} / ` : ''}
                {entry.event_name ?? 'Unknown Event'}
              </span>
              {!editing && (
                <span className="knowledge-card__actions">
                  <button
                    type="button"
                    className="btn btn--ghost btn--sm"
                    onClick={() => {
                      setEditingId(entry.id);
                      setEditText(entry.content);
                    }}
                  >
                    Edit
                  </button>
                  <button type="button" className="btn btn--ghost btn--sm" onClick={() => void remove(entry)}>
                    Del
                  </button>
                </span>
              )}
            </div>
            {editing ? (
              <div className="knowledge-card__edit">
                <textarea autoFocus className="field__input" rows={3} value={editText} aria-label="Knowledge" onChange={(event) => setEditText(event.target.value)} />
                <div className="entity-section__buttons">
                  <button type="button" className="btn btn--primary btn--sm" onClick={() => void saveEdit(entry)}>
                    Save
                  </button>
                  <button type="button" className="btn btn--sm" onClick={() => setEditingId(null)}>
                    Cancel
                  </button>
                </div>
              </div>
            ) : (
              <p className="knowledge-card__content">{entry.content}</p>
            )}
          </div>
        );
      })}
      {adding ? (
        <div className="entity-section__form">
          <select autoFocus className="field__input" aria-label="Event" value={eventId} onChange={(event) => setEventId(event.target.value)}>
            <option value="">Select an event...</option>
            {options.map(({ event, label }) => (
              <option key={event.id} value={event.id} disabled={usedEvents.has(event.id)}>
                {usedEvents.has(event.id) ? `${label} (added)` : label}
              </option>
            ))}
          </select>
          <textarea
            className="field__input"
            rows={3}
            aria-label="Knowledge"
            placeholder="What does this entity know/change at this event?"
            value={content}
            onChange={(event) => setContent(event.target.value)}
          />
          <div className="entity-section__buttons">
            <button type="button" className="btn btn--primary btn--sm" disabled={!eventId || !content.trim()} onClick={() => void add()}>
              Add
            </button>
            <button type="button" className="btn btn--sm" onClick={closeForm}>
              Cancel
            </button>
          </div>
        </div>
      ) : (
        <button type="button" className="btn btn--ghost btn--sm entity-section__add" onClick={() => setAdding(true)}>
          + Add Knowledge
        </button>
      )}
    </section>
  );
}
