// The phase editor's event picker: the timelines' events grouped by timeline, with a search.
import { useEffect, useRef, useState } from 'react';
import type { Timeline, TimelineEvent } from '../../model/bibleTypes';

export interface EventPickerProps {
  value: string | null;
  timelines: Timeline[];
  events: TimelineEvent[];
  onChange(eventId: string | null): void;
}

export function EventPicker({ value, timelines, events, onChange }: EventPickerProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);
  const chosen = value === null ? 'No specific event' : (events.find((e) => e.id === value)?.name ?? 'Unknown event');
  const needle = search.toLowerCase();
  const groups = [...timelines]
    .sort((a, b) => a.sort_order - b.sort_order)
    .map((timeline) => ({
      timeline,
      events: events
        .filter((e) => e.timeline_id === timeline.id && e.name.toLowerCase().includes(needle))
        .sort((a, b) => a.sort_order - b.sort_order),
    }))
    .filter((group) => group.events.length > 0);
  const choose = (id: string | null) => {
    onChange(id);
    setOpen(false);
    setSearch('');
  };
  return (
    <div ref={ref} className="rel-event-picker">
      <button type="button" className="rel-event-picker__trigger" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="rel-event-picker__value">{chosen}</span>
        <span aria-hidden="true">{open ? '▲' : '▼'}</span>
      </button>
      {open && (
        <div className="rel-event-picker__menu">
          <input autoFocus className="rel-event-picker__search" placeholder="Search events..." value={search} onChange={(e) => setSearch(e.target.value)} />
          <button type="button" className="rel-event-picker__option" onClick={() => choose(null)}>
            No specific event
          </button>
          {groups.map(({ timeline, events: list }) => (
            <div key={timeline.id} className="rel-event-picker__group">
              <div className="rel-event-picker__heading">
                <span className="rel-dot" style={{ background: timeline.color }} />
                {timeline.name}
              </div>
              {list.map((event) => (
                <button key={event.id} type="button" className="rel-event-picker__option" aria-selected={event.id === value} onClick={() => choose(event.id)}>
                  {event.name}
                </button>
              ))}
            </div>
          ))}
          {search !== '' && groups.length === 0 && <div className="rel-event-picker__empty">No matching events</div>}
        </div>
      )}
    </div>
  );
}
