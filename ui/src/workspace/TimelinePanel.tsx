// The timeline strip below the board: the events of one timeline in order; choosing one links its scenes.
import { useState } from 'react';
import { useTimelineStore } from '../model/timelineStore';
import { selectTimelineItem } from '../model/timelineActions';
import { Icon } from '../base/Icon';
import { useWorkspaceStore } from '../model/workspaceStore';
import { selectItem } from '../model/workspaceTree';
import { useWorkspaceUi } from './workspaceUi';

/** The resize handle: the panel's height follows the pointer between 80 pixels and 70% of the page. */
export function TimelineResizeHandle({ pageHeight }: { pageHeight: () => number }) {
  return (
    <div
      className="workspace__timeline-handle"
      title="Drag to resize"
      role="separator"
      aria-orientation="horizontal"
      onMouseDown={(event) => {
        event.preventDefault();
        const startY = event.clientY;
        const startHeight = useWorkspaceUi.getState().timelineHeight;
        const limit = () => Math.max(80, pageHeight() * 0.7);
        const height = (y: number) => Math.min(limit(), startHeight + (startY - y));
        const move = (moveEvent: MouseEvent) => useWorkspaceUi.getState().setTimelineHeight(height(moveEvent.clientY));
        const up = (upEvent: MouseEvent) => {
          useWorkspaceUi.getState().setTimelineHeight(height(upEvent.clientY), true);
          window.removeEventListener('mousemove', move);
          window.removeEventListener('mouseup', up);
        };
        window.addEventListener('mousemove', move);
        window.addEventListener('mouseup', up);
      }}
    />
  );
}

export function TimelinePanel() {
  const { timelines, events, selection } = useTimelineStore();
  const scenes = useWorkspaceStore((s) => s.scenes);
  const [chosen, setChosen] = useState<string | null>(null);
  const active = timelines.find((t) => t.id === chosen) ?? timelines[0];
  const shown = active ? events.filter((event) => event.timeline_id === active.id) : [];

  const pick = (type: 'timeline' | 'event', id: string) => {
    const same = selection?.type === type && selection.id === id;
    selectTimelineItem(same ? null : { type, id });
    selectItem(null);
  };

  return (
    <section className="timeline-panel" aria-label="Timeline">
      <header className="timeline-panel__header">
        <Icon name="icon-time" size={14} />
        {timelines.length > 1 ? (
          <select className="timeline-panel__choice" aria-label="Timeline" value={active?.id ?? ''} onChange={(event) => setChosen(event.target.value)}>
            {timelines.map((timeline) => (
              <option key={timeline.id} value={timeline.id}>
                {timeline.name}
              </option>
            ))}
          </select>
        ) : (
          <button
            type="button"
            className={`timeline-panel__name${active && selection?.type === 'timeline' && selection.id === active.id ? ' timeline-panel__name--selected' : ''}`}
            disabled={!active}
            onClick={() => active && pick('timeline', active.id)}
          >
            {active?.name ?? 'Timeline'}
          </button>
        )}
        <span className="timeline-panel__count">{`${shown.length} event${shown.length === 1 ? '' : 's'}`}</span>
      </header>
      {shown.length === 0 ? (
        <p className="timeline-panel__empty">No events yet. Add events on the Timeline page to link them to scenes.</p>
      ) : (
        <ol className="timeline-panel__strip" style={{ ['--timeline-color' as string]: active?.color ?? 'var(--accent)' }}>
          {shown.map((event, index) => {
            const linked = scenes.filter((scene) => scene.event_id === event.id).length;
            const selected = selection?.type === 'event' && selection.id === event.id;
            return (
              <li key={event.id} className="timeline-panel__slot">
                <button type="button" className={`timeline-panel__event${selected ? ' timeline-panel__event--selected' : ''}`} aria-pressed={selected} onClick={() => pick('event', event.id)}>
                  <span className="timeline-panel__event-index">{index + 1}</span>
                  <span className="timeline-panel__event-name">{event.name || 'Untitled event'}</span>
                  {event.event_date && <span className="timeline-panel__event-date">{event.event_date}</span>}
                  <span className="timeline-panel__event-links">{`${linked} scene${linked === 1 ? '' : 's'}`}</span>
                </button>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
