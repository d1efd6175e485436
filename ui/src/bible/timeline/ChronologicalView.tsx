// The chronological view: the events on a vertical line by their date labels, with jumps to their branches.
import { useMemo } from 'react';
import type { Timeline, TimelineEvent } from '../../model/bibleTypes';
import { placeEvents } from './chronology';

export interface ChronologicalViewProps {
  timeline: Timeline | null;
  timelines: Timeline[];
  events: TimelineEvent[];
  onSwitch(timelineId: string): void;
}

export function ChronologicalView({ timeline, timelines, events, onSwitch }: ChronologicalViewProps) {
  const { placed, height } = useMemo(() => placeEvents(events), [events]);
  if (!timeline) return <div className="chrono-view__empty">No timeline selected</div>;
  if (events.length === 0) return <div className="chrono-view__empty">No events on this timeline</div>;
  const colour = timeline.color;
  return (
    <div className="chrono-view">
      <div className="chrono-view__column" style={{ height }}>
        <div className="chrono-view__line" style={{ background: colour }} />
        {placed.map(({ event, top }, index) => {
          const branches = timelines.filter((t) => t.branch_from_event_id === event.id);
          return (
            <div key={event.id} className={`chrono-view__item chrono-view__item--${index % 2 === 0 ? 'left' : 'right'}`} style={{ top }} data-event-id={event.id}>
              <span className="chrono-view__dot" style={{ borderColor: colour }}>
                <span style={{ background: colour }} />
              </span>
              <div className="chrono-view__card">
                {event.event_date && <div className="chrono-view__date">{event.event_date}</div>}
                <div className="chrono-view__title">{event.name}</div>
                {event.description && <div className="chrono-view__desc">{event.description}</div>}
                {branches.map((branch) => (
                  <button
                    key={branch.id}
                    type="button"
                    className="chrono-view__branch"
                    style={{ color: branch.color }}
                    title={`Switch to ${branch.name}`}
                    onClick={() => onSwitch(branch.id)}
                  >
                    ↳ {branch.name}
                  </button>
                ))}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
