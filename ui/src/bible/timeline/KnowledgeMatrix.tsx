// The knowledge matrix: events as columns, chosen characters as rows, and what each knows at each event.
// One component: the grid, its menus and the cell editor share the chosen rows and the cell being edited.
import {
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
} from '@dnd-kit/core';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ConfirmDialog } from '../../base/ConfirmDialog';
import { ContextMenu, type ContextMenuEntry } from '../../base/ContextMenu';
import { errorMessage } from '../../ipc';
import { useStoryBibleStore } from '../../model/storyBibleStore';
import {
  addTimelineEvent,
  deleteTimelineEvent,
  insertTimelineEvent,
  reorderTimelineEvents,
  updateTimelineEvent,
} from '../../model/timelineActions';
import type { Character, KnowledgeEntry, Timeline, TimelineEvent } from '../../model/bibleTypes';
import { CharacterPicker } from './CharacterPicker';
import { insertPosition, moveTo } from './matrixOrder';
import type { TimelineEntity } from '../../ipc/calls';
import { loadCharacters } from '../../model/storyBible';
import {
  addKnowledgeEntry,
  addTimelineEntity,
  deleteKnowledgeEntry,
  getKnowledgeForTimeline,
  getTimelineEntities,
  removeTimelineEntity,
  reorderTimelineEntities,
  updateKnowledgeEntry,
} from '../../ipc/calls';

export interface KnowledgeMatrixProps {
  projectId: string;
  timeline: Timeline | null;
  events: TimelineEvent[];
  run(action: () => Promise<boolean>): Promise<boolean>;
}

type Editing =
  | { kind: 'date'; eventId: string }
  | { kind: 'description'; eventId: string }
  | { kind: 'knowledge'; characterId: string; eventId: string; entryId: string | null };

type Menu = { x: number; y: number; entries: ContextMenuEntry[] };

const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** A text area whose height follows its content; with `enterCommits`, Enter commits and Shift+Enter makes a new line. */
function GrowingArea(props: {
  value: string;
  onChange(value: string): void;
  onCommit(): void;
  onCancel(): void;
  rows?: number;
  label: string;
  enterCommits?: boolean;
}) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const area = ref.current;
    if (!area) return;
    area.style.height = 'auto';
    area.style.height = `${area.scrollHeight}px`;
  }, [props.value]);
  return (
    <textarea
      ref={ref}
      autoFocus
      aria-label={props.label}
      className="km-grid__area"
      rows={props.rows ?? 2}
      value={props.value}
      onChange={(e) => props.onChange(e.target.value)}
      onBlur={props.onCommit}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          props.onCancel();
        } else if (e.key === 'Enter' && !e.shiftKey && props.enterCommits) {
          e.preventDefault();
          e.currentTarget.blur();
        }
      }}
    />
  );
}

function DraggableHeader({ id, children, onMenu }: { id: string; children: ReactNode; onMenu(event: React.MouseEvent): void }) {
  const drag = useDraggable({ id: `event:${id}` });
  const drop = useDroppable({ id: `event:${id}` });
  const style = drag.transform ? { transform: `translate(${drag.transform.x}px, 0)` } : undefined;
  return (
    <th
      ref={(node) => {
        drag.setNodeRef(node);
        drop.setNodeRef(node);
      }}
      className={`km-grid__event${drop.isOver ? ' km-grid__event--over' : ''}${drag.isDragging ? ' km-grid__event--dragging' : ''}`}
      style={style}
      data-event-id={id}
      onContextMenu={onMenu}
      {...drag.attributes}
      {...drag.listeners}
    >
      {children}
    </th>
  );
}

function DraggableRow({ id, children, onMenu }: { id: string; children(handle: ReactNode): ReactNode; onMenu(event: React.MouseEvent): void }) {
  const drag = useDraggable({ id: `row:${id}` });
  const drop = useDroppable({ id: `row:${id}` });
  const style = drag.transform ? { transform: `translate(0, ${drag.transform.y}px)` } : undefined;
  const handle = (
    <span className="km-grid__handle" aria-label="Drag to reorder" {...drag.attributes} {...drag.listeners}>
      ⠿
    </span>
  );
  return (
    <tr
      ref={(node) => {
        drag.setNodeRef(node);
        drop.setNodeRef(node);
      }}
      className={`km-grid__row${drop.isOver ? ' km-grid__row--over' : ''}`}
      style={style}
      data-character-id={id}
      onContextMenu={onMenu}
    >
      {children(handle)}
    </tr>
  );
}

export function KnowledgeMatrix({ projectId, timeline, events, run }: KnowledgeMatrixProps) {
  const characters = useStoryBibleStore((s) => s.characters);
  const [rows, setRows] = useState<TimelineEntity[]>([]);
  const [knowledge, setKnowledge] = useState<KnowledgeEntry[]>([]);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [text, setText] = useState('');
  const [menu, setMenu] = useState<Menu | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  const [deletingEvent, setDeletingEvent] = useState<TimelineEvent | null>(null);
  const [picking, setPicking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const cancelled = useRef(false);
  const timelineId = timeline?.id ?? null;
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }), useSensor(KeyboardSensor));

  useEffect(() => {
    void loadCharacters(projectId);
  }, [projectId]);

  const reload = useCallback(async () => {
    if (!timelineId) return;
    try {
      const [entities, entries] = await Promise.all([getTimelineEntities({ projectId, timelineId, entityType: 'character' }), getKnowledgeForTimeline({ projectId, timelineId })]);
      setRows(entities);
      setKnowledge(entries);
    } catch (error) {
      setFailure(errorMessage(error));
    }
  }, [projectId, timelineId]);

  useEffect(() => {
    setRows([]);
    setKnowledge([]);
    setEditing(null);
    void reload();
  }, [reload]);

  const byId = useMemo(() => new Map(characters.map((c) => [c.id, c])), [characters]);
  const shownRows = useMemo(
    () => [...rows].sort((a, b) => a.sort_order - b.sort_order).flatMap((row) => (byId.has(row.entity_id) ? [byId.get(row.entity_id)!] : [])),
    [rows, byId],
  );
  const lookup = useMemo(() => new Map(knowledge.map((entry) => [`${entry.entity_id}:${entry.event_id}`, entry])), [knowledge]);

  if (!timeline) return <div className="km-grid__empty">No timeline selected</div>;

  const startEdit = (next: Editing, value: string) => {
    cancelled.current = false;
    setEditing(next);
    setText(value);
  };
  const cancel = () => {
    cancelled.current = true;
    setEditing(null);
  };
  const commitDate = async (event: TimelineEvent) => {
    if (cancelled.current) return;
    setEditing(null);
    const next = text.trim() || null;
    if (next !== (event.event_date ?? null)) await run(() => updateTimelineEvent(projectId, event.id, event.name, event.description, next));
  };
  const commitDescription = async (event: TimelineEvent) => {
    if (cancelled.current) return;
    setEditing(null);
    if (text !== event.description) await run(() => updateTimelineEvent(projectId, event.id, event.name, text, event.event_date));
  };
  const commitKnowledge = async (character: Character, event: TimelineEvent, entry: KnowledgeEntry | undefined) => {
    if (cancelled.current) return;
    const typed = text;
    const filled = typed.trim() !== '';
    try {
      if (entry) {
        if (filled) await updateKnowledgeEntry({ projectId, id: entry.id, content: typed });
        else await deleteKnowledgeEntry({ projectId, id: entry.id });
      } else if (filled) {
        await addKnowledgeEntry({ projectId, entityType: 'character', entityId: character.id, eventId: event.id, content: typed });
      }
    } catch (error) {
      // The cell stays (or opens again) with the typed text so nothing is lost.
      cancelled.current = false;
      setEditing({ kind: 'knowledge', characterId: character.id, eventId: event.id, entryId: entry?.id ?? null });
      setText(typed);
      setFailure(`The knowledge could not be saved: ${errorMessage(error)}`);
      return;
    }
    setFailure(null);
    // Another cell may have opened meanwhile; only this one closes.
    setEditing((current) => (current?.kind === 'knowledge' && current.characterId === character.id && current.eventId === event.id ? null : current));
    await reload();
  };

  const onDragEnd = async ({ active, over }: DragEndEvent) => {
    if (!over) return;
    const [kind, dragged] = String(active.id).split(/:(.*)/s);
    const [overKind, target] = String(over.id).split(/:(.*)/s);
    if (kind !== overKind || dragged === target) return;
    if (kind === 'event') {
      const ids = moveTo(events.map((e) => e.id), dragged, target);
      await run(() => reorderTimelineEvents(projectId, ids));
      return;
    }
    const stored = rows;
    const order = moveTo(shownRows.map((c) => c.id), dragged, target);
    const rest = [...stored].sort((a, b) => a.sort_order - b.sort_order).filter((row) => !order.includes(row.entity_id));
    const ids = [...order, ...rest.map((row) => row.entity_id)];
    setRows(ids.map((id, index) => ({ ...stored.find((row) => row.entity_id === id)!, sort_order: index })));
    try {
      await reorderTimelineEntities({ projectId, timelineId: timeline.id, entityType: 'character', entityIds: ids });
      setFailure(null);
    } catch (error) {
      setRows(stored);
      setFailure(`The new row order could not be saved: ${errorMessage(error)}`);
    }
  };

  const eventMenu = (event: TimelineEvent) => (e: React.MouseEvent) => {
    e.preventDefault();
    setMenu({
      x: e.clientX,
      y: e.clientY,
      entries: [
        { label: 'Insert event before', action: () => void run(() => insertTimelineEvent(projectId, timeline.id, 'New Event', insertPosition(event.sort_order, 'before'))) },
        { label: 'Insert event after', action: () => void run(() => insertTimelineEvent(projectId, timeline.id, 'New Event', insertPosition(event.sort_order, 'after'))) },
        'separator',
        { label: 'Delete event', action: () => setDeletingEvent(event) },
      ],
    });
  };
  const rowMenu = (character: Character | undefined, id: string) => (e: React.MouseEvent) => {
    if ((e.target as HTMLElement).closest('.km-grid__cell')) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, entries: [{ label: `Remove ${character?.name ?? 'character'}`, action: () => setRemoving(id) }] });
  };
  const cellMenu = (character: Character, event: TimelineEvent, entry: KnowledgeEntry | undefined) => (e: React.MouseEvent) => {
    e.preventDefault();
    const edit = () => startEdit({ kind: 'knowledge', characterId: character.id, eventId: event.id, entryId: entry?.id ?? null }, entry?.content ?? '');
    const entries: ContextMenuEntry[] = entry
      ? [
          { label: 'Edit', action: edit },
          {
            label: 'Delete',
            action: () =>
              void deleteKnowledgeEntry({ projectId, id: entry.id })
                .then(reload)
                .catch((error) => setFailure(`The knowledge could not be deleted: ${errorMessage(error)}`)),
          },
        ]
      : [{ label: 'Add knowledge', action: edit }];
    setMenu({ x: e.clientX, y: e.clientY, entries });
  };

  const removingCharacter = removing ? byId.get(removing) : undefined;
  const allAdded = characters.every((c) => rows.some((row) => row.entity_id === c.id));

  return (
    <div className="km-grid">
      {failure && (
        <div className="km-grid__error" role="alert">
          {failure}
        </div>
      )}
      <DndContext sensors={sensors} onDragEnd={(e) => void onDragEnd(e)}>
        <div className="km-grid__scroll" data-scroll-x>
          <table className="km-grid__table">
            <thead>
              <tr>
                <th className="km-grid__corner" style={{ boxShadow: `inset 3px 0 0 ${timeline.color}` }}>
                  {timeline.name}
                </th>
                {events.map((event) => (
                  <DraggableHeader key={event.id} id={event.id} onMenu={eventMenu(event)}>
                    <span className="km-grid__ring" style={{ borderColor: timeline.color }}>
                      <span style={{ background: timeline.color }} />
                    </span>
                    <span className="km-grid__event-name">{event.name}</span>
                  </DraggableHeader>
                ))}
                <th className="km-grid__add-col">
                  <button
                    type="button"
                    className="km-grid__add-event"
                    title="Add new event"
                    aria-label="Add new event"
                    onClick={() => void run(() => addTimelineEvent(projectId, timeline.id, `Event ${events.length + 1}`))}
                  >
                    +
                  </button>
                </th>
              </tr>
            </thead>
            <tbody>
              <tr className="km-grid__meta">
                <th className="km-grid__label">Date</th>
                {events.map((event) =>
                  editing?.kind === 'date' && editing.eventId === event.id ? (
                    <td key={event.id} className="km-grid__meta-cell km-grid__meta-cell--editing">
                      <input
                        autoFocus
                        aria-label="Date"
                        className="km-grid__input"
                        placeholder="e.g. 1847, Mar 1923, 15 Jun 2045"
                        value={text}
                        onChange={(e) => setText(e.target.value)}
                        onBlur={() => void commitDate(event)}
                        onKeyDown={(e) => {
                          if (e.key === 'Enter') e.currentTarget.blur();
                          if (e.key === 'Escape') cancel();
                        }}
                      />
                    </td>
                  ) : (
                    <td key={event.id} className="km-grid__meta-cell km-grid__date" onClick={() => startEdit({ kind: 'date', eventId: event.id }, event.event_date ?? '')}>
                      {event.event_date ?? <em className="km-grid__placeholder">Add date...</em>}
                    </td>
                  ),
                )}
                <td />
              </tr>
              <tr className="km-grid__meta">
                <th className="km-grid__label">Description</th>
                {events.map((event) =>
                  editing?.kind === 'description' && editing.eventId === event.id ? (
                    <td key={event.id} className="km-grid__meta-cell km-grid__meta-cell--editing">
                      <GrowingArea label="Description" value={text} onChange={setText} onCommit={() => void commitDescription(event)} onCancel={cancel} />
                    </td>
                  ) : (
                    <td key={event.id} className="km-grid__meta-cell km-grid__description" onClick={() => startEdit({ kind: 'description', eventId: event.id }, event.description)}>
                      {event.description || <em className="km-grid__placeholder">Add description...</em>}
                    </td>
                  ),
                )}
                <td />
              </tr>
              {shownRows.map((character) => (
                <DraggableRow key={character.id} id={character.id} onMenu={rowMenu(character, character.id)}>
                  {(handle) => (
                    <>
                      <th className="km-grid__character">
                        {handle}
                        <span className="km-grid__who">
                          <span className="km-grid__name">{character.name}</span>
                          {character.role && <span className="km-grid__role">{capitalise(character.role)}</span>}
                        </span>
                      </th>
                      {events.map((event) => {
                        const entry = lookup.get(`${character.id}:${event.id}`);
                        const open = editing?.kind === 'knowledge' && editing.characterId === character.id && editing.eventId === event.id;
                        return (
                          <td
                            key={event.id}
                            className={`km-grid__cell${entry ? ' km-grid__cell--filled' : ''}${open ? ' km-grid__cell--editing' : ''}`}
                            onClick={() => !open && startEdit({ kind: 'knowledge', characterId: character.id, eventId: event.id, entryId: entry?.id ?? null }, entry?.content ?? '')}
                            onContextMenu={cellMenu(character, event, entry)}
                          >
                            {open ? (
                              <GrowingArea label="Knowledge" enterCommits value={text} onChange={setText} onCommit={() => void commitKnowledge(character, event, entry)} onCancel={cancel} />
                            ) : (
                              entry && <div className="km-grid__card">{entry.content}</div>
                            )}
                          </td>
                        );
                      })}
                      <td />
                    </>
                  )}
                </DraggableRow>
              ))}
              <tr>
                <th className="km-grid__character km-grid__character--add">
                  <button type="button" className="km-grid__add-character" disabled={allAdded} onClick={() => setPicking(true)}>
                    + Add character
                  </button>
                </th>
                <td colSpan={events.length + 1} />
              </tr>
            </tbody>
          </table>
        </div>
      </DndContext>
      {menu && <ContextMenu x={menu.x} y={menu.y} entries={menu.entries} onClose={() => setMenu(null)} />}
      {picking && (
        <CharacterPicker
          characters={characters.filter((c) => !rows.some((row) => row.entity_id === c.id))}
          onClose={() => setPicking(false)}
          onChoose={async (character) => {
            setPicking(false);
            try {
              await addTimelineEntity({ projectId, timelineId: timeline.id, entityType: 'character', entityId: character.id });
              setFailure(null);
            } catch (error) {
              setFailure(`The character could not be added: ${errorMessage(error)}`);
            }
            await reload();
          }}
        />
      )}
      <ConfirmDialog
        open={removing !== null}
        title="Remove character?"
        message={`Remove ${removingCharacter?.name ?? 'character'} from this timeline's knowledge matrix? Their knowledge entries will not be deleted.`}
        confirmLabel="Remove from list"
        destructive={false}
        onConfirm={async () => {
          const id = removing!;
          setRemoving(null);
          try {
            await removeTimelineEntity({ projectId, timelineId: timeline.id, entityType: 'character', entityId: id });
            setFailure(null);
          } catch (error) {
            setFailure(`The character could not be removed: ${errorMessage(error)}`);
          }
          await reload();
        }}
        onCancel={() => setRemoving(null)}
      />
      <ConfirmDialog
        open={deletingEvent !== null}
        title="Delete event?"
        message={`Delete "${deletingEvent?.name ?? ''}"? This will also remove all knowledge entries for this event. This cannot be undone.`}
        confirmLabel="Delete"
        onConfirm={async () => {
          const target = deletingEvent!;
          setDeletingEvent(null);
          if (await run(() => deleteTimelineEvent(projectId, target.id))) await reload();
        }}
        onCancel={() => setDeletingEvent(null)}
      />
    </div>
  );
}
