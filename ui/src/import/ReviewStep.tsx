// Step 5: the analysis's findings by kind, to accept, correct and merge before they enter the story bible.
import { useVirtualizer } from '@tanstack/react-virtual';
import { AlertTriangle, CalendarDays, Link2, MapPin, Package, Users, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../ipc';
import { AcceptSwitch } from './AcceptSwitch';
import { EntityCard } from './EntityCard';
import { finaliseImport } from '../ipc/calls';
import { finaliseArguments, useImportStore, ZERO_COUNTS, type EntityKind, type ReviewKind } from './importStore';
import { RelationshipGroups } from './RelationshipGroups';
import { heldProject } from '../model/projectActions';

const TABS: { kind: ReviewKind; label: string; icon: LucideIcon; empty: string }[] = [
  { kind: 'characters', label: 'Characters', icon: Users, empty: 'No characters found' },
  { kind: 'locations', label: 'Locations', icon: MapPin, empty: 'No locations found' },
  { kind: 'items', label: 'Items', icon: Package, empty: 'No items found' },
  { kind: 'events', label: 'Events', icon: CalendarDays, empty: 'No events found' },
  { kind: 'relationships', label: 'Relationships', icon: Link2, empty: 'No relationships found' },
];

const NO_ACTIVE_PROJECT =
  'No active project. The import may have been interrupted — please close and start again.';

function CardList({ kind, empty, scroller }: { kind: EntityKind; empty: string; scroller: HTMLDivElement | null }) {
  const entries = useImportStore((s) => s[kind]);
  // The list is drawn from the first frame after the step is shown, when the scroller has its size.
  const [ready, setReady] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setReady(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  const virtualizer = useVirtualizer({
    count: ready ? entries.length : 0,
    getScrollElement: () => scroller,
    estimateSize: () => 56,
    overscan: 5,
  });
  if (entries.length === 0) return <p className="import-review__empty">{empty}</p>;
  return (
    <div className="import-cards" style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((row) => (
        <div
          key={row.key}
          ref={virtualizer.measureElement}
          data-index={row.index}
          className="import-cards__row"
          style={{ transform: `translateY(${row.start}px)` }}
        >
          <EntityCard kind={kind} index={row.index} entry={entries[row.index]} canMerge={entries.length > 1} />
        </div>
      ))}
    </div>
  );
}

function countAccepted(list: { accepted: boolean }[]): number {
  return list.filter((entry) => entry.accepted).length;
}

export function ReviewStep() {
  const [tab, setTab] = useState<ReviewKind>('characters');
  const [busy, setBusy] = useState(false);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const state = useImportStore();
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const current = TABS.find((entry) => entry.kind === tab) ?? TABS[0];
  const list = state[tab] as { accepted: boolean }[];
  const allAccepted = list.length > 0 && list.every((entry) => entry.accepted);

  const choose = (kind: ReviewKind) => {
    setTab(kind);
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  };

  const finish = async () => {
    setBusy(true);
    const store = useImportStore.getState();
    store.setError(null);
    try {
      const project = heldProject();
      if (!project) throw NO_ACTIVE_PROJECT;
      const result = await finaliseImport(finaliseArguments(useImportStore.getState(), project.project_id));
      useImportStore.getState().setFinaliseResult(result);
      useImportStore.getState().setStep('done');
    } catch (error) {
      useImportStore.getState().setError(errorMessage(error));
    } finally {
      setBusy(false);
    }
  };
  const skip = () => {
    state.setFinaliseResult(ZERO_COUNTS);
    state.setStep('done');
  };

  return (
    <div className="import-step import-review">
      {state.failedPasses > 0 && (
        <div className="import-banner import-banner--warning" role="status">
          <AlertTriangle size={16} aria-hidden="true" />
          <span className="import-banner__text">{`Some analysis requests failed (${state.failedPasses}). A few entities may be missing.`}</span>
        </div>
      )}
      <div className="import-tabs" role="tablist" aria-label="Extracted entities">
        {TABS.map((entry) => {
          const Drawing = entry.icon;
          const selected = entry.kind === tab;
          return (
            <button
              key={entry.kind}
              role="tab"
              aria-selected={selected}
              className={`import-tabs__tab${selected ? ' import-tabs__tab--active' : ''}`}
              onClick={() => choose(entry.kind)}
            >
              <Drawing size={14} aria-hidden="true" />
              <span>{entry.label}</span>
              <span className="import-tabs__count">{countAccepted(state[entry.kind] as { accepted: boolean }[])}</span>
            </button>
          );
        })}
      </div>
      <div className="import-review__toolbar">
        <label className="import-review__all">
          <AcceptSwitch
            checked={allAccepted}
            label={allAccepted ? 'Deselect all' : 'Select all'}
            onChange={() => state.setAllAccepted(tab, !allAccepted)}
          />
          <span aria-hidden="true">{allAccepted ? 'Deselect all' : 'Select all'}</span>
        </label>
      </div>
      <div
        className="import-review__list"
        role="tabpanel"
        aria-label={current.label}
        ref={(element) => {
          scrollRef.current = element;
          if (element !== scroller) setScroller(element);
        }}
      >
        {tab === 'relationships' ? (
          <RelationshipGroups />
        ) : (
          <CardList key={tab} kind={tab} empty={current.empty} scroller={scroller} />
        )}
      </div>
      {state.error && (
        <p className="import-review__error" role="alert">
          <AlertTriangle size={14} aria-hidden="true" />
          <span>{state.error}</span>
        </p>
      )}
      <footer className="import-step__footer">
        <button className="btn" onClick={skip} disabled={busy}>
          Skip Entities
        </button>
        <button className="btn btn--primary" disabled={busy} onClick={() => void finish()}>
          {busy ? 'Saving...' : 'Accept & Finish'}
        </button>
      </footer>
    </div>
  );
}
