// The Timeline page: one timeline at a time as the knowledge matrix or the chronological view, and new timelines.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useProjectStore } from '../../model/projectStore';
import { useTimelineStore } from '../../model/timelineStore';
import { addTimeline, heldTimelines, loadTimeline, timelineError } from '../../model/timelineActions';
import { ChronologicalView } from './ChronologicalView';
import { KnowledgeMatrix } from './KnowledgeMatrix';
import './timeline.css';

type View = 'matrix' | 'chronological';
const VIEW_KEY = 'timeline-page-view';
const ACTIVE_KEY = 'timeline-page-active-id';

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage may be unavailable; the page works without it.
  }
}

export function TimelinePage() {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? null);
  const { timelines, events, isLoading } = useTimelineStore();
  const [view, setView] = useState<View>(() => (readStored(VIEW_KEY) === 'chronological' ? 'chronological' : 'matrix'));
  const [activeId, setActiveId] = useState<string>(() => readStored(ACTIVE_KEY) ?? '');
  const [creating, setCreating] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    if (projectId) void loadTimeline(projectId);
  }, [projectId]);

  const sorted = useMemo(() => [...timelines].sort((a, b) => a.sort_order - b.sort_order), [timelines]);
  useEffect(() => {
    if (sorted.length > 0 && !sorted.some((t) => t.id === activeId)) setActiveId(sorted[0].id);
  }, [sorted, activeId]);
  useEffect(() => writeStored(ACTIVE_KEY, activeId), [activeId]);

  if (!projectId) return null;
  if (isLoading && timelines.length === 0) return <div className="timeline-page timeline-page__loading">Loading timeline...</div>;

  const active = sorted.find((t) => t.id === activeId) ?? null;
  const shownEvents = events.filter((e) => e.timeline_id === activeId).sort((a, b) => a.sort_order - b.sort_order);
  /** Runs a store action; a refusal shows the store's text. */
  const run = async (action: () => Promise<boolean>) => {
    const ok = await action();
    setFailure(ok ? null : (timelineError() ?? 'The change could not be saved.'));
    return ok;
  };
  const chooseView = (next: View) => {
    setView(next);
    writeStored(VIEW_KEY, next);
  };

  return (
    <div className="timeline-page">
      <div className="timeline-page__header">
        <div className="timeline-page__tabs" role="tablist">
          {(['matrix', 'chronological'] as const).map((id) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={view === id}
              className={`timeline-page__tab${view === id ? ' timeline-page__tab--active' : ''}`}
              onClick={() => chooseView(id)}
            >
              {id === 'matrix' ? 'Knowledge Matrix' : 'Chronological'}
            </button>
          ))}
        </div>
        <div className="timeline-page__controls">
          <select className="timeline-page__select" aria-label="Timeline" value={activeId} onChange={(e) => setActiveId(e.target.value)}>
            {sorted.map((t) => (
              <option key={t.id} value={t.id}>
                {t.name}
              </option>
            ))}
          </select>
          <button type="button" className="timeline-page__add" title="Add new timeline" aria-label="Add new timeline" onClick={() => setCreating(true)}>
            +
          </button>
        </div>
      </div>
      {failure && (
        <div className="timeline-page__error" role="alert">
          {failure}
        </div>
      )}
      <div className="timeline-page__body">
        {view === 'matrix' ? (
          <KnowledgeMatrix projectId={projectId} timeline={active} events={shownEvents} run={run} />
        ) : (
          <ChronologicalView timeline={active} timelines={sorted} events={shownEvents} onSwitch={setActiveId} />
        )}
      </div>
      {creating && (
        <NewTimelineDialog
          onClose={() => setCreating(false)}
          onAdd={async (name) => {
            if (!(await run(() => addTimeline(projectId, name)))) return false;
            const made = [...heldTimelines()].sort((a, b) => a.sort_order - b.sort_order).find((t) => t.name === name);
            if (made) setActiveId(made.id);
            return true;
          }}
        />
      )}
    </div>
  );
}

function NewTimelineDialog({ onClose, onAdd }: { onClose(): void; onAdd(name: string): Promise<boolean> }) {
  const [name, setName] = useState('');
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => field.current?.focus(), 50);
    return () => window.clearTimeout(timer);
  }, []);
  const add = async () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    if (await onAdd(trimmed)) {
      setName('');
      onClose();
    }
  };
  return (
    <div className="timeline-page__overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="timeline-page__dialog" role="dialog" aria-modal="true" aria-labelledby="new-timeline-title">
        <h2 id="new-timeline-title" className="timeline-page__dialog-title">
          New Timeline
        </h2>
        <input
          ref={field}
          className="field__input timeline-page__dialog-input"
          placeholder="Timeline name"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void add();
            if (e.key === 'Escape') onClose();
          }}
        />
        <div className="modal__actions">
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn--primary" disabled={!name.trim()} onClick={() => void add()}>
            Add
          </button>
        </div>
      </div>
    </div>
  );
}
