// The sidebar's tab of the timeline's chosen event or timeline.
import { useTimelineStore, type TimelineSelection } from '../model/timelineStore';
import { Icon } from '../base/Icon';
import { useWorkspaceStore } from '../model/workspaceStore';
import { Details } from './SidebarForm';

export function TimelineTab({ selection }: { selection: TimelineSelection }) {
  const timelines = useTimelineStore((s) => s.timelines);
  const events = useTimelineStore((s) => s.events);
  const scenes = useWorkspaceStore((s) => s.scenes);
  if (selection.type === 'timeline') {
    const timeline = timelines.find((t) => t.id === selection.id);
    if (!timeline) return null;
    const count = events.filter((e) => e.timeline_id === timeline.id).length;
    return (
      <div className="sidebar__tab-body">
        <header className="sidebar__header">
          <span className="sidebar__dot" style={{ background: timeline.color }} />
          <h2 className="sidebar__title">{timeline.name}</h2>
        </header>
        <Details rows={[['Events', count]]} />
      </div>
    );
  }
  const event = events.find((e) => e.id === selection.id);
  if (!event) return null;
  const timeline = timelines.find((t) => t.id === event.timeline_id);
  const linked = scenes.filter((s) => s.event_id === event.id).length;
  return (
    <div className="sidebar__tab-body">
      <header className="sidebar__header">
        <Icon name="icon-clock" size={16} />
        <h2 className="sidebar__title">{event.name}</h2>
      </header>
      <Details rows={[['Timeline', timeline?.name ?? ''], ['Date', event.event_date ?? '—'], ['Linked scenes', linked]]} />
      <section className="sidebar__section">
        <h3 className="sidebar__heading">Description</h3>
        <p className="sidebar__text">{event.description || 'No description yet'}</p>
      </section>
    </div>
  );
}
