// The phase strip of a selected relationship: one segment and handle per phase, and the editor of the selected one.
import { useEffect, useState } from 'react';
import { relationshipTypeColor, relationshipTypeLabel } from '../relationshipTypes';
import type { Timeline, TimelineEvent } from '../../model/bibleTypes';
import { EventPicker } from './EventPicker';
import type { RelationshipPhase } from './records';
import { TypeMenu } from './TypeMenu';

export interface PhaseStripProps {
  phases: RelationshipPhase[];
  editing: boolean;
  selectedIndex: number;
  liveType: string | null;
  timelines: Timeline[];
  events: TimelineEvent[];
  onSelect(index: number): void;
  onLiveType(type: string): void;
  onSave(phase: RelationshipPhase, type: string, label: string, startEventId: string | null): Promise<boolean>;
  onRemove(phase: RelationshipPhase): void;
  onAdd(): void;
  onMove(from: number, to: number): void;
}

const tip = (phase: RelationshipPhase) => (phase.label ? `${phase.type}: ${phase.label}` : phase.type);

export function PhaseStrip(props: PhaseStripProps) {
  const { phases, editing, selectedIndex, liveType, onSelect } = props;
  const count = phases.length;
  const selected = phases[selectedIndex] ?? null;
  const [type, setType] = useState('custom');
  const [label, setLabel] = useState('');
  const [start, setStart] = useState<string | null>(null);
  const [changed, setChanged] = useState(false);
  const [dragging, setDragging] = useState<number | null>(null);

  // The fields follow the phase whenever another one is selected or editing starts.
  useEffect(() => {
    if (!selected) return;
    setType(selected.type);
    setLabel(selected.label);
    setStart(selected.start_event_id);
    setChanged(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected?.id, editing]);

  if (count === 0) return <div className="rel-timeline rel-timeline--empty" />;
  const colourOf = (phase: RelationshipPhase, index: number) =>
    relationshipTypeColor(editing && index === selectedIndex && liveType ? liveType : phase.type);

  const save = async () => {
    if (!selected) return;
    if (await props.onSave(selected, type, label, start)) setChanged(false);
  };

  return (
    <div className="rel-timeline">
      <div className="rel-timeline__handles">
        {phases.map((phase, index) => (
          <button
            key={phase.id}
            type="button"
            className={`rel-timeline__handle${index === selectedIndex ? ' rel-timeline__handle--selected' : ''}`}
            style={{ left: `${((index + 0.5) / count) * 100}%`, borderColor: colourOf(phase, index), background: index === selectedIndex ? colourOf(phase, index) : undefined }}
            title={tip(phase)}
            aria-label={`Phase ${index + 1}`}
            draggable={editing}
            onDragStart={() => setDragging(index)}
            onDragOver={(event) => editing && dragging !== null && event.preventDefault()}
            onDrop={(event) => {
              event.preventDefault();
              if (dragging !== null && dragging !== index) props.onMove(dragging, index);
              setDragging(null);
            }}
            onClick={() => onSelect(index)}
          />
        ))}
      </div>
      <div className="rel-timeline__bar">
        {phases.map((phase, index) => (
          <button
            key={phase.id}
            type="button"
            className="rel-timeline__segment"
            style={{ background: colourOf(phase, index) }}
            title={tip(phase)}
            aria-label={tip(phase)}
            onClick={() => onSelect(index)}
          />
        ))}
        {count > 1 &&
          phases.map((phase, index) =>
            index > 0 && phase.start_event_id ? (
              <span key={`m-${phase.id}`} className="rel-timeline__marker" style={{ left: `${(index / count) * 100}%` }} title={phase.start_event_name ?? 'Event'} />
            ) : null,
          )}
      </div>
      {!editing && selected && (
        <div className="rel-timeline__info">
          <span className="rel-badge" style={{ background: `${relationshipTypeColor(selected.type)}22`, color: relationshipTypeColor(selected.type) }}>
            {relationshipTypeLabel(selected.type)}
          </span>
          {selected.label && <span className="rel-timeline__label">{selected.label}</span>}
          {selected.start_event_name && <span className="rel-timeline__from">From: {selected.start_event_name}</span>}
        </div>
      )}
      {editing && selected && (
        <div className="rel-timeline__editor" style={{ ['--pointer' as string]: `${((selectedIndex + 0.5) / count) * 100}%` }}>
          <div className="rel-field">
            <span className="rel-field__caption">Type</span>
            <TypeMenu
              value={type}
              onChange={(next) => {
                setType(next);
                setChanged(true);
                props.onLiveType(next);
              }}
            />
          </div>
          <label className="rel-field">
            <span className="rel-field__caption">Label</span>
            <input
              className="field__input"
              placeholder="Optional description..."
              value={label}
              onChange={(e) => {
                setLabel(e.target.value);
                setChanged(true);
              }}
            />
          </label>
          <div className="rel-field">
            <span className="rel-field__caption">Triggered by event</span>
            <EventPicker
              value={start}
              timelines={props.timelines}
              events={props.events}
              onChange={(id) => {
                setStart(id);
                setChanged(true);
              }}
            />
          </div>
          <div className="rel-timeline__actions">
            {changed && (
              <button type="button" className="btn btn--primary btn--sm" onClick={() => void save()}>
                Save
              </button>
            )}
            <button
              type="button"
              className="btn btn--sm"
              disabled={count <= 1}
              title={count <= 1 ? 'Cannot remove the only change' : 'Remove this change'}
              onClick={() => props.onRemove(selected)}
            >
              Remove
            </button>
          </div>
        </div>
      )}
      {editing && (
        <button type="button" className="btn btn--ghost btn--sm rel-timeline__add" onClick={props.onAdd}>
          + Add change
        </button>
      )}
    </div>
  );
}
