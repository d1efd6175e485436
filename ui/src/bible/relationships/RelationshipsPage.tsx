// The relationships page: the drawing area with its view tabs and timeline slider, and the sidebar.
// One component: the views, the slider and the sidebar share the chosen character, relationship and phase.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { ConfirmDialog } from '../../base/ConfirmDialog';
import { fileUrl } from '../../ipc';
import { useProjectStore } from '../../model/projectStore';
import { relationshipTypeColor, relationshipTypeLabel } from '../relationshipTypes';
import { useStoryBibleStore } from '../../model/storyBibleStore';
import { useTimelineStore } from '../../model/timelineStore';
import { loadTimeline } from '../../model/timelineActions';
import { AddRelationshipDialog } from './AddRelationshipDialog';
import { FamilyTree } from './FamilyTree';
import type { MapCharacter } from './mapGeometry';
import { OrgChart } from './OrgChart';
import { buildPhaseMap, phasesOf, shownState, sliderForPhase, type PhaseMap } from './phaseMap';
import { PhaseStrip } from './PhaseStrip';
import type { Relationship, RelationshipPhase } from './records';
import { RelationshipMap } from './RelationshipMap';
import { useRelationshipStore } from './relationshipStore';
import { relationshipSentence } from './sentences';
import { VIEW_TABS, type ViewId } from './viewTabs';
import './relationships.css';
import { loadCharacters } from '../../model/storyBible';
import { getProjectBaseDir } from '../../ipc/calls';

const storeErrorText = () => useRelationshipStore.getState().error ?? 'The change could not be saved.';

/** The relationships of a view: every one for "all", else those of the tab's types by own type or by any phase. */
function viewRelationships(view: ViewId, relationships: Relationship[], phases: RelationshipPhase[]): Relationship[] {
  const types = VIEW_TABS.find((tab) => tab.id === view)?.types;
  if (!types) return relationships;
  return relationships.filter((r) => types.includes(r.type) || phases.some((p) => p.relationship_id === r.id && types.includes(p.type)));
}

export function RelationshipsPage() {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? null);
  const characters = useStoryBibleStore((s) => s.characters);
  const { relationships, phases, positions } = useRelationshipStore();
  const timelines = useTimelineStore((s) => s.timelines);
  const events = useTimelineStore((s) => s.events);

  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [phaseIndex, setPhaseIndex] = useState(0);
  const [liveType, setLiveType] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [deleting, setDeleting] = useState<Relationship | null>(null);
  const [positionsLoaded, setPositionsLoaded] = useState(false);
  const [search, setSearch] = useState('');
  const [slider, setSlider] = useState(0);
  const [view, setView] = useState<ViewId>('all');
  const [baseDir, setBaseDir] = useState('');
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const [failure, setFailure] = useState<string | null>(null);
  const [mapFailure, setMapFailure] = useState<string | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!projectId) return;
    setFocusedId(null);
    setSelectedId(null);
    setEditing(false);
    setPhaseIndex(0);
    setLiveType(null);
    setPositionsLoaded(false);
    setSlider(0);
    setView('all');
    setBaseDir('');
    const store = useRelationshipStore.getState();
    void loadCharacters(projectId);
    void store.loadRelationships(projectId);
    void store.loadPhases(projectId);
    void loadTimeline(projectId);
    // Without the stored positions the map would lay everyone out afresh and save over them, so it waits.
    setMapFailure(null);
    void store.loadPositions(projectId).then((loaded) => (loaded ? setPositionsLoaded(true) : setMapFailure(storeErrorText())));
    getProjectBaseDir({ projectId })
      .then(setBaseDir)
      .catch(() => setBaseDir(''));
  }, [projectId]);

  const mapCharacters: MapCharacter[] = useMemo(
    () => characters.map((c) => ({ id: c.id, name: c.name, role: c.role, featured_image: c.featured_image })),
    [characters],
  );
  const imageUrls = useMemo(() => {
    const urls = new Map<string, string>();
    if (!baseDir) return urls;
    for (const c of characters) if (c.featured_image) urls.set(c.id, fileUrl(`${baseDir}/${c.featured_image}`));
    return urls;
  }, [characters, baseDir]);
  const phaseMap: PhaseMap | null = useMemo(() => buildPhaseMap(relationships, phases, slider), [relationships, phases, slider]);
  const shownRelationships = useMemo(() => viewRelationships(view, relationships, phases), [view, relationships, phases]);

  const selected = relationships.find((r) => r.id === selectedId) ?? null;
  const selectedPhases = useMemo(() => (selected ? phasesOf(selected.id, phases) : []), [selected, phases]);

  // A relationship that left the list is no longer selected.
  useEffect(() => {
    if (selectedId && !relationships.some((r) => r.id === selectedId)) {
      setSelectedId(null);
      setEditing(false);
    }
  }, [relationships, selectedId]);

  // A selection past the end of the phases falls back to the last one.
  useEffect(() => {
    if (selectedPhases.length > 0 && phaseIndex >= selectedPhases.length) setPhaseIndex(selectedPhases.length - 1);
  }, [selectedPhases.length, phaseIndex]);

  if (!projectId) return null;

  const storeError = storeErrorText;
  const check = (ok: unknown) => {
    if (ok) setFailure(null);
    else setFailure(storeError());
    return Boolean(ok);
  };

  const focus = (id: string | null) => {
    setFocusedId(id);
    setSelectedId(null);
    setEditing(false);
    setLiveType(null);
  };
  const select = (relationship: Relationship) => {
    setSelectedId(relationship.id);
    setEditing(false);
    setLiveType(null);
    setPhaseIndex(0);
  };
  const choosePhase = (index: number) => {
    setPhaseIndex(index);
    setLiveType(null);
    setSlider(sliderForPhase(index, selectedPhases.length));
  };
  const chooseView = (id: ViewId) => {
    setView(id);
    setFocusedId(null);
    setSelectedId(null);
    setEditing(false);
  };

  const relsOf = (id: string) => relationships.filter((r) => r.character_a_id === id || r.character_b_id === id);
  const focused = characters.find((c) => c.id === focusedId) ?? null;
  const otherName = (r: Relationship, id: string) => (r.character_a_id === id ? r.character_b_name : r.character_a_name) ?? '?';

  const shownType = selected ? ((editing && liveType) || selectedPhases[phaseIndex]?.type || selected.type) : 'custom';

  const drawing = () => {
    if (view === 'family') return <FamilyTree characters={mapCharacters} relationships={shownRelationships} focusedId={focusedId} imageUrls={imageUrls} onNodeClick={focus} />;
    if (view === 'professional') return <OrgChart characters={mapCharacters} relationships={shownRelationships} focusedId={focusedId} imageUrls={imageUrls} onNodeClick={focus} />;
    return (
      <>
        {positionsLoaded && (
          <RelationshipMap
            characters={mapCharacters}
            relationships={shownRelationships}
            positions={positions}
            focusedId={focusedId}
            phaseMap={phaseMap}
            imageUrls={imageUrls}
            onNodeClick={focus}
            onEdgeClick={select}
            onPositionSaved={(id, x, y) =>
              void useRelationshipStore
                .getState()
                .savePosition(projectId, id, x, y, true)
                .then((ok) => setMapFailure(ok ? null : storeError()))
            }
            onPositionsSaved={(list) =>
              void useRelationshipStore
                .getState()
                .savePositions(projectId, list)
                .then((ok) => setMapFailure(ok ? null : storeError()))
            }
          />
        )}
        {characters.length === 0 && (
          <div className="rel-hint rel-hint--centre">
            <div className="rel-hint__title">No characters yet</div>
            <div className="rel-hint__text">Add characters first, then connect them here</div>
          </div>
        )}
        {characters.length === 1 && relationships.length === 0 && (
          <div className="rel-hint rel-hint--centre">
            <div className="rel-hint__title">{characters[0].name} is waiting for connections</div>
            <div className="rel-hint__text">Add more characters, then create relationships between them</div>
          </div>
        )}
        {characters.length > 1 && relationships.length === 0 && !focusedId && !selectedId && (
          <div className="rel-hint rel-hint--bottom">Add relationships to see your character web</div>
        )}
        {relationships.length > 0 && <TimelineSlider value={slider} onChange={setSlider} />}
      </>
    );
  };

  const sidebarBody = () => {
    if (selected) {
      return (
        <div className="rel-detail">
          {!editing && (
            <button type="button" className="btn btn--ghost btn--sm rel-detail__back" onClick={() => setSelectedId(null)}>
              {'← '}
              {focusedId ? 'Connections' : 'Back'}
            </button>
          )}
          <div className="rel-detail__sentence" style={{ color: relationshipTypeColor(shownType), borderLeftColor: relationshipTypeColor(shownType) }}>
            {relationshipSentence(selected, shownType)}
          </div>
          <PhaseStrip
            phases={selectedPhases}
            editing={editing}
            selectedIndex={Math.min(phaseIndex, Math.max(0, selectedPhases.length - 1))}
            liveType={liveType}
            timelines={timelines}
            events={events}
            onSelect={choosePhase}
            onLiveType={setLiveType}
            onSave={async (phase, type, label, start) =>
              check(await useRelationshipStore.getState().updatePhase(projectId, phase.id, type, label, start, phase.end_event_id))
            }
            onRemove={async (phase) => {
              if (check(await useRelationshipStore.getState().deletePhase(projectId, phase.id))) setPhaseIndex(Math.max(0, phaseIndex - 1));
            }}
            onAdd={async () => {
              const former = selectedPhases.length;
              const added = await useRelationshipStore.getState().addPhase(projectId, selected.id, 'ally', '', null, null);
              if (check(added)) window.setTimeout(() => setPhaseIndex(former), 50);
            }}
            onMove={async (from, to) => {
              const ids = selectedPhases.map((p) => p.id);
              const [moved] = ids.splice(from, 1);
              ids.splice(to, 0, moved);
              if (check(await useRelationshipStore.getState().reorderPhases(projectId, ids))) setPhaseIndex(to);
            }}
          />
          <div className="rel-detail__actions">
            {editing ? (
              <button
                type="button"
                className="btn btn--primary btn--sm"
                onClick={() => {
                  setEditing(false);
                  setLiveType(null);
                }}
              >
                Done
              </button>
            ) : (
              <>
                <button type="button" className="btn btn--sm" onClick={() => setEditing(true)}>
                  Edit
                </button>
                <button type="button" className="btn btn--danger btn--sm" onClick={() => setDeleting(selected)}>
                  Delete
                </button>
              </>
            )}
          </div>
        </div>
      );
    }
    if (focused) {
      const own = relsOf(focused.id);
      return (
        <div className="rel-connections">
          <div className="rel-section-title">
            Connections <span className="rel-count">{own.length}</span>
          </div>
          {own.length === 0 && <div className="rel-muted">No connections yet</div>}
          {own.map((r) => {
            const state = shownState(r, phaseMap);
            return (
              <button key={r.id} type="button" className="rel-card" onClick={() => select(r)}>
                <span className="rel-dot" style={{ background: relationshipTypeColor(state.type) }} />
                <span className="rel-card__text">
                  <span className="rel-card__name">{otherName(r, focused.id)}</span>
                  <span className="rel-card__sub">{state.label || state.type}</span>
                </span>
                {state.label && (
                  <span className="rel-badge" style={{ background: `${relationshipTypeColor(state.type)}22`, color: relationshipTypeColor(state.type) }}>
                    {relationshipTypeLabel(state.type)}
                  </span>
                )}
              </button>
            );
          })}
          {own.length > 0 && (
            <div className="rel-char-lanes">
              <div className="rel-section-title">Timeline</div>
              {own.map((r) => {
                const list = phasesOf(r.id, phases);
                const segments = list.length > 0 ? list.map((p) => ({ key: p.id, type: p.type })) : [{ key: r.id, type: r.type }];
                return (
                  <button key={r.id} type="button" className="rel-char-lanes__lane" onClick={() => select(r)}>
                    <span className="rel-char-lanes__name">{otherName(r, focused.id)}</span>
                    <span className="rel-char-lanes__bar">
                      {segments.map((s) => (
                        <span key={s.key} className="rel-char-lanes__segment" style={{ background: relationshipTypeColor(s.type) }} title={s.type} />
                      ))}
                      <span className="rel-char-lanes__playhead" style={{ left: `${slider * 100}%` }} />
                    </span>
                  </button>
                );
              })}
            </div>
          )}
        </div>
      );
    }
    const needle = search.toLowerCase();
    const chips = characters.filter((c) => c.name.toLowerCase().includes(needle));
    return (
      <div className="rel-overview">
        {characters.length > 4 && (
          <div className="rel-search">
            <input ref={searchRef} className="rel-search__input" placeholder="Search characters..." value={search} onChange={(e) => setSearch(e.target.value)} />
            {search && (
              <button
                type="button"
                className="rel-search__clear"
                aria-label="Clear search"
                onClick={() => {
                  setSearch('');
                  searchRef.current?.focus();
                }}
              >
                ✕
              </button>
            )}
          </div>
        )}
        <div className="rel-chips">
          {chips.map((c) => (
            <button key={c.id} type="button" className={`rel-chip${relsOf(c.id).length === 0 ? ' rel-chip--dim' : ''}`} onClick={() => focus(c.id)}>
              {c.name}
            </button>
          ))}
        </div>
        {characters.length > 0 && chips.length === 0 && <div className="rel-muted">No characters match</div>}
        {characters.length > 0 && relationships.length === 0 && (
          <div className="rel-muted">Click a character above to see their connections, or add a new relationship below.</div>
        )}
      </div>
    );
  };

  return (
    <div className="relationships-page">
      <div className="rel-graph-area">
        <div className="rel-view-tabs" role="tablist">
          {VIEW_TABS.filter((tab) => tab.shown).map((tab) => (
            <button key={tab.id} type="button" role="tab" aria-selected={view === tab.id} className={`rel-view-tabs__tab${view === tab.id ? ' rel-view-tabs__tab--active' : ''}`} onClick={() => chooseView(tab.id)}>
              {tab.label}
            </button>
          ))}
        </div>
        {drawing()}
        {mapFailure && (
          <div className="rel-error rel-error--map" role="alert">
            {mapFailure}
          </div>
        )}
        {!sidebarOpen && (
          <button type="button" className="rel-sidebar__open" title="Open Sidebar" aria-label="Open Sidebar" onClick={() => setSidebarOpen(true)}>
            ◀
          </button>
        )}
      </div>
      {sidebarOpen && (
        <aside className="rel-sidebar">
          <div className="rel-sidebar__header">
            {focused ? (
              <>
                <button type="button" className="btn btn--ghost btn--sm" title="Back to overview" aria-label="Back to overview" onClick={() => focus(null)}>
                  ←
                </button>
                <span className="rel-sidebar__title">{focused.name}</span>
                {focused.role && <span className="rel-badge rel-badge--role">{focused.role}</span>}
              </>
            ) : (
              <>
                <span className="rel-sidebar__title">Relationships</span>
                <span className="rel-count">{relationships.length}</span>
              </>
            )}
            <button type="button" className="btn btn--ghost btn--sm rel-sidebar__collapse" title="Collapse sidebar" aria-label="Collapse sidebar" onClick={() => setSidebarOpen(false)}>
              ▶
            </button>
          </div>
          <div className="rel-sidebar__body">
            {failure && (
              <div className="rel-error" role="alert">
                {failure}
              </div>
            )}
            {sidebarBody()}
          </div>
          <div className="rel-sidebar__footer">
            <button type="button" className="btn btn--primary rel-sidebar__new" disabled={characters.length < 2} onClick={() => setAdding(true)}>
              + New Relationship
            </button>
          </div>
        </aside>
      )}
      {adding && (
        <AddRelationshipDialog
          characters={mapCharacters}
          initialA={focusedId}
          onAdd={(a, b, type, label, bidirectional) => useRelationshipStore.getState().addRelationship(projectId, a, b, type, label, bidirectional)}
          onClose={() => setAdding(false)}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        title="Delete relationship?"
        message={
          deleting
            ? `Are you sure you want to delete the ${deleting.type} relationship between "${deleting.character_a_name ?? '?'}" and "${deleting.character_b_name ?? '?'}"? This cannot be undone.`
            : ''
        }
        onConfirm={async () => {
          const target = deleting!;
          setDeleting(null);
          if (check(await useRelationshipStore.getState().deleteRelationship(projectId, target.id)) && target.id === selectedId) {
            setSelectedId(null);
            setEditing(false);
          }
        }}
        onCancel={() => setDeleting(null)}
      />
    </div>
  );
}

/** The slider under the map: "Start", a track with a handle at the value, "End". */
function TimelineSlider({ value, onChange }: { value: number; onChange(value: number): void }) {
  const track = useRef<HTMLDivElement>(null);
  const setFrom = (event: ReactPointerEvent) => {
    const box = track.current!.getBoundingClientRect();
    if (box.width > 0) onChange(Math.max(0, Math.min(1, (event.clientX - box.left) / box.width)));
  };
  return (
    <div className="rel-timeline-slider">
      <span className="rel-timeline-slider__end">Start</span>
      <div
        ref={track}
        className="rel-timeline-slider__track"
        role="slider"
        aria-label="Story timeline"
        aria-valuemin={0}
        aria-valuemax={1}
        aria-valuenow={value}
        tabIndex={0}
        onPointerDown={(event) => {
          event.currentTarget.setPointerCapture(event.pointerId);
          setFrom(event);
        }}
        onPointerMove={(event) => {
          if (event.currentTarget.hasPointerCapture(event.pointerId)) setFrom(event);
        }}
        onKeyDown={(event) => {
          if (event.key === 'ArrowRight') onChange(Math.min(1, value + 0.05));
          if (event.key === 'ArrowLeft') onChange(Math.max(0, value - 0.05));
        }}
      >
        <div className="rel-timeline-slider__fill" style={{ width: `${value * 100}%` }} />
        <div className="rel-timeline-slider__handle" style={{ left: `${value * 100}%` }} />
      </div>
      <span className="rel-timeline-slider__end">End</span>
    </div>
  );
}

