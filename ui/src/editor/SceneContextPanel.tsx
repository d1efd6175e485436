// The Editor's left panel: what the author needs beside the scene holding the cursor. One component over the
// open scene's state, which each of its six sections reads and changes, so it stays longer than most.
import { useEffect, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { storeOrShow } from '../base/failureNotices';
import { loadMissingLists, useStoryBibleStore } from '../model/storyBibleStore';
import { MultiSelect } from '../base/MultiSelect';
import { useTimelineStore } from '../model/timelineStore';
import { ensureTimeline } from '../model/timelineActions';
import type { Item, KnowledgeEntry } from '../model/bibleTypes';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { openReferenceWindow } from '../base/crossWindow';
import { toggleSceneContext, useLayoutStore } from '../base/layoutStore';
import { textStorage } from '../base/storage';
import { fileUrl } from '../ipc';
import { useProjectStore } from '../model/projectStore';
import { currentAnchorTexts } from '../model/noteAnchors';
import { noteColor, noteType, type ReaderNote } from '../model/readerNotes';
import { removeSceneNote } from './sceneNotes';
import { jsonList } from '../model/workspaceData';
import { ensureWorkspace, setSynopsisStale, updateSceneFields } from '../model/workspaceTree';
import { ChapterSummaryAction, SceneSummaryAction } from './EditorSummaryActions';
import { EditorIcon } from '../base/EditorIcon';
import { isFrontMatter, openInEditor, useEditorStore } from '../model/editorStore';
import { isLockedStatus, type Scene } from '../model/manuscript';
import { Card, Group, Knowledge, Panel, scenePlace, storyOrder, Text, useDebounced, type Section } from './sceneContextParts';
import './sceneContext.css';
import { heldEditor, updateEditorChapter } from '../model/editorActions';
import { setPage } from '../base/navigation';
import { loadItems } from '../model/storyBible';
import { updateItem } from '../ipc/calls';
import { getNotesForScene, getProjectBaseDir } from '../ipc/calls';
import { flatKeys } from '../ipc/flatKeys';

const CTX_PANELS_KEY = 'zq-ctx-panels';
const DEFAULTS: Record<Section, boolean> = { book: false, chapter: true, synopsis: true, scene: true, notes: true, plotItems: true };

export function readPanels(text: string | null): Record<Section, boolean> {
  const result = { ...DEFAULTS };
  try {
    const value: unknown = JSON.parse(text ?? '{}');
    if (value && typeof value === 'object') {
      for (const key of Object.keys(DEFAULTS) as Section[]) {
        const flag = (value as Record<string, unknown>)[key];
        if (typeof flag === 'boolean') result[key] = flag;
      }
    }
  } catch {
    // Unreadable storage keeps the defaults.
  }
  return result;
}

/** Whether a regular scene's summary wants attention: stale, or empty unless its chapter's summary covers it. */
export function synopsisBadge(scene: Scene, chapterScenes: number, chapterSummary: string): boolean {
  if (scene.synopsis_stale) return true;
  if (scene.synopsis.trim() !== '') return false;
  return !(chapterScenes === 1 && chapterSummary.trim() !== '');
}

export function SceneContextPanel() {
  const open = useLayoutStore((s) => s.sceneContextOpen);
  const project = useProjectStore((s) => s.activeProject);
  const { book, chapters, scenes, activeChapterId, activeSceneId, sceneContents } = useEditorStore(
    useShallow((s) => ({ book: s.book, chapters: s.chapters, scenes: s.scenes, activeChapterId: s.activeChapterId, activeSceneId: s.activeSceneId, sceneContents: s.sceneContents })),
  );
  const characters = useStoryBibleStore((s) => s.characters);
  const locations = useStoryBibleStore((s) => s.locations);
  const items = useStoryBibleStore((s) => s.items);
  const { timelines, events } = useTimelineStore();
  const [panels, setPanels] = useState(() => readPanels(textStorage().getItem(CTX_PANELS_KEY)));
  const [notes, setNotes] = useState<ReaderNote[]>([]);
  const [baseDir, setBaseDir] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<ReaderNote | null>(null);
  const projectId = project?.project_id ?? null;
  const chapter = chapters.find((c) => c.id === activeChapterId) ?? null;
  const scene = scenes.find((s) => s.id === activeSceneId) ?? null;
  const front = isFrontMatter(chapter ?? undefined);
  const chapterScenes = chapter ? scenes.filter((s) => s.chapter_id === chapter.id).sort((a, b) => a.sort_order - b.sort_order) : [];
  const readOnly = isLockedStatus(book?.status);
  const [title, setTitle] = useState('');
  const [summary, setSummary] = useState('');
  const [synopsis, setSynopsis] = useState('');

  useEffect(() => {
    if (!projectId || !open) return;
    loadMissingLists(projectId);
    ensureTimeline(projectId);
    ensureWorkspace(projectId);
    getProjectBaseDir({ projectId }).then(setBaseDir).catch(() => setBaseDir(null));
  }, [projectId, open]);

  const notesFor = useRef<string | null>(null);
  const readNotes = () => {
    notesFor.current = activeSceneId;
    if (!projectId || !activeSceneId) {
      setNotes([]);
      return;
    }
    const sceneId = activeSceneId;
    getNotesForScene({ projectId, sceneId })
      .then((list) => notesFor.current === sceneId && setNotes(list))
      .catch((error) => {
        console.error('Failed to read the scene notes:', error);
        if (notesFor.current === sceneId) setNotes([]);
      });
  };
  useEffect(readNotes, [projectId, activeSceneId]);

  useEffect(() => {
    setTitle(chapter?.name ?? '');
    setSummary(chapter?.summary ?? '');
  }, [chapter?.id]);
  useEffect(() => setSynopsis(scene?.synopsis ?? ''), [scene?.id]);

  const saveChapter = useDebounced((value) => {
    const [name, text] = JSON.parse(value) as [string, string];
    if (projectId && chapter) return updateEditorChapter(projectId, chapter.id, name, text);
  });
  const saveSynopsis = useDebounced((value) => {
    if (!projectId || !scene) return;
    useEditorStore.setState((state) => ({ scenes: state.scenes.map((s) => (s.id === scene.id ? { ...s, synopsis: value, synopsis_stale: value.trim() ? false : s.synopsis_stale } : s)) }));
    return updateSceneFields(projectId, scene.id, { synopsis: value });
  });

  const showBadge = !!scene && !front && synopsisBadge(scene, chapterScenes.length, chapter?.summary ?? '');

  if (!open) {
    return (
      <button type="button" className={`scene-ctx-toggle scene-ctx-toggle--closed${showBadge ? ' scene-ctx-toggle--has-badge' : ''}`} title="Open Context Panel" aria-label="Open Context Panel" onClick={() => toggleSceneContext()}>
        <EditorIcon name="icon-angle-right" size={14} />
        {showBadge && <span className="scene-ctx-toggle__badge" />}
      </button>
    );
  }

  const toggle = (id: Section) => {
    const next = { ...panels, [id]: !panels[id] };
    setPanels(next);
    textStorage().setItem(CTX_PANELS_KEY, JSON.stringify(next));
  };
  const picture = (path: string) => (path && baseDir ? fileUrl(`${baseDir}/${path}`) : undefined);
  const assign = (fields: Partial<Scene>) => {
    if (!projectId || !scene) return;
    useEditorStore.setState((state) => ({ scenes: state.scenes.map((s) => (s.id === scene.id ? { ...s, ...fields } : s)) }));
    void updateSceneFields(projectId, scene.id, fields);
  };
  const characterIds = jsonList(scene?.character_ids);
  const itemIds = jsonList(scene?.item_ids);
  const event = events.find((e) => e.id === scene?.event_id);
  const eventFilter = event
    ? (entry: KnowledgeEntry) => {
        const tied = events.find((e) => e.id === entry.event_id);
        return !!tied && tied.timeline_id === event.timeline_id && tied.sort_order <= event.sort_order;
      }
    : null;
  const anchors = scene ? currentAnchorTexts(sceneContents[scene.id]?.content ?? '') : new Map<string, string>();
  const sortedNotes = [...notes].sort((a, b) => a.anchor_offset - b.anchor_offset);

  // Plot items open at this point of the story.
  const order = storyOrder();
  const here = order.findIndex((s) => s.id === scene?.id);
  const introducedAt = (item: Item) => {
    if (item.introduced_in_scene_id) return order.findIndex((s) => s.id === item.introduced_in_scene_id);
    return order.findIndex((s) => jsonList(s.item_ids).includes(item.id));
  };
  const plot = items
    .filter((item) => item.requires_resolution)
    .map((item) => ({ item, at: introducedAt(item) }))
    .filter(({ at }) => at >= 0 && here >= 0 && at <= here)
    .sort((a, b) => a.at - b.at);
  const unresolved = plot.filter(({ item }) => !item.resolved_in_scene_id).length;

  const setItems = async (next: string[]) => {
    assign({ item_ids: JSON.stringify(next) });
    if (!projectId || !scene) return;
    let changed = false;
    for (const id of next.filter((entry) => !itemIds.includes(entry))) {
      const item = items.find((candidate) => candidate.id === id);
      if (item && item.requires_resolution && !item.introduced_in_scene_id) {
        const marked = { ...item, introduced_in_scene_id: scene.id };
        await storeOrShow(`"${item.name}" as introduced in this scene`, () => updateItem({ projectId, ...flatKeys(marked) }));
        changed = true;
      }
    }
    if (changed) void loadItems(projectId);
  };

  const locate = (noteId: string) => {
    const surface = document.querySelector<HTMLElement>('.editor__surface');
    const anchor = surface?.querySelector<HTMLElement>(`[data-note-id="${CSS.escape(noteId)}"]`);
    if (!surface || !anchor) return;
    const top = anchor.getBoundingClientRect().top - surface.getBoundingClientRect().top + surface.scrollTop - surface.clientHeight / 3;
    surface.scrollTo({ top, behavior: 'smooth' });
    anchor.classList.add('note-anchor--flash');
    setTimeout(() => anchor.classList.remove('note-anchor--flash'), 1200);
  };

  const removeNote = async (note: ReaderNote) => {
    setDeleting(null);
    if (!projectId) return;
    await removeSceneNote(projectId, note, readNotes);
  };

  const single = (value: string | null, options: Array<{ id: string; name: string }>, change: (id: string | null) => void) => (
    <select className="field__input scene-ctx__select" value={value ?? ''} onChange={(e) => change(e.target.value || null)}>
      <option value="">None</option>
      {options.map((option) => (
        <option key={option.id} value={option.id}>
          {option.name}
        </option>
      ))}
    </select>
  );

  return (
    <aside className="scene-ctx" aria-label="Context">
      <header className="scene-ctx__header">
        <span>Context</span>
        <button type="button" className="scene-ctx__collapse" title="Collapse" aria-label="Collapse" onClick={() => toggleSceneContext()}>
          <EditorIcon name="icon-angle-left" size={14} />
        </button>
      </header>
      <div className="scene-ctx__body">
        {book && (
          <Panel id="book" icon="icon-book-cover" label="Book" open={panels.book} toggle={toggle}>
            {book.synopsis ? <Text label="Synopsis" text={book.synopsis} limit={200} /> : <p className="scene-ctx__muted">No synopsis yet</p>}
          </Panel>
        )}
        {chapter && (
          <Panel id="chapter" icon="icon-doc-text" label={front ? 'Book Pages' : 'Chapter'} open={panels.chapter} toggle={toggle}>
            <label className="scene-ctx__field">
              <span>Title</span>
              {front ? (
                <span className="scene-ctx__readonly">{chapter.name}</span>
              ) : (
                <input
                  className="field__input"
                  placeholder="Chapter title..."
                  value={title}
                  onChange={(e) => {
                    setTitle(e.target.value);
                    saveChapter(JSON.stringify([e.target.value, summary]));
                  }}
                  onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
                />
              )}
            </label>
            {!front && (
              <label className="scene-ctx__field">
                <span>Summary</span>
                <textarea
                  className="field__input"
                  rows={3}
                  placeholder="Describe your chapter..."
                  value={summary}
                  onChange={(e) => {
                    setSummary(e.target.value);
                    saveChapter(JSON.stringify([title, e.target.value]));
                  }}
                />
              </label>
            )}
            {!front && projectId && (
              <ChapterSummaryAction
                projectId={projectId}
                chapterId={chapter.id}
                title={title}
                summary={summary}
                scenes={chapterScenes}
                readOnly={readOnly}
                onSummary={setSummary}
                onDone={() => setSynopsis(heldEditor().scenes.find((s) => s.id === activeSceneId)?.synopsis ?? '')}
              />
            )}
          </Panel>
        )}
        {scene && !front && (
          <Panel id="synopsis" icon="icon-pen" label="Scene Summary" open={panels.synopsis} toggle={toggle} stale={showBadge}>
            <textarea
              className="field__input"
              rows={4}
              placeholder="What happens in this scene..."
              value={synopsis}
              onChange={(e) => {
                setSynopsis(e.target.value);
                saveSynopsis(e.target.value);
              }}
            />
            {scene.synopsis_stale && (
              <div className="scene-ctx__stale">
                <EditorIcon name="icon-attention" size={13} />
                <span>Prose edited — summary may be outdated</span>
                <button
                  type="button"
                  className="scene-ctx__dismiss"
                  title="Dismiss"
                  aria-label="Dismiss"
                  onClick={() => {
                    if (!projectId) return;
                    useEditorStore.setState((state) => ({ scenes: state.scenes.map((s) => (s.id === scene.id ? { ...s, synopsis_stale: false } : s)) }));
                    void setSynopsisStale(projectId, scene.id, false);
                  }}
                >
                  ×
                </button>
              </div>
            )}
            {!scene.synopsis_stale && showBadge && <p className="scene-ctx__muted">{'No summary - add one or generate with\u00a0AI'}</p>}
            {projectId && <SceneSummaryAction projectId={projectId} scene={scene} synopsis={synopsis} readOnly={readOnly} onSynopsis={setSynopsis} />}
          </Panel>
        )}
        {!front && (
          <Panel id="scene" icon="icon-clapper" label="Scene Context" open={panels.scene} toggle={toggle}>
            {!scene ? (
              <p className="scene-ctx__muted">Click on a scene to see its context here.</p>
            ) : (
              <>
                <Group
                  icon="icon-location"
                  label="Location"
                  empty="No location assigned"
                  hasValue={!!scene.location_id}
                  editor={single(scene.location_id, locations, (id) => assign({ location_id: id }))}
                  cards={(() => {
                    const location = locations.find((l) => l.id === scene.location_id);
                    if (!location) return <p className="scene-ctx__muted">No location assigned</p>;
                    return (
                      <Card image={picture(location.featured_image)} name={location.name} badge={location.location_type}>
                        <Text text={location.description} limit={150} />
                        <Text label="Mood" text={location.mood} limit={100} />
                        <Text label="Sensory" text={location.sensory} limit={100} />
                        <p className="scene-ctx__sub">History at this point:</p>
                        <Knowledge type="location" id={location.id} eventFilter={null} />
                        <button type="button" className="scene-ctx__link" onClick={() => void openReferenceWindow(projectId ?? '', 'location', location.id, location.name)}>
                          Open Reference ↗
                        </button>
                      </Card>
                    );
                  })()}
                />
                <Group
                  icon="icon-characters"
                  label={`Characters (${characterIds.length})`}
                  empty="No characters assigned"
                  hasValue={characterIds.length > 0}
                  editor={<MultiSelect options={characters.map((c) => ({ value: c.id, label: c.name }))} value={characterIds} placeholder="Search characters..." onChange={(next) => assign({ character_ids: JSON.stringify(next) })} />}
                  cards={characterIds.map((id) => {
                    const character = characters.find((c) => c.id === id);
                    if (!character) return null;
                    return (
                      <Card key={id} image={picture(character.featured_image)} name={character.name} badge={character.role}>
                        <Text text={character.description} limit={150} />
                        <Text label="Personality" text={character.personality} limit={100} />
                        <Text label="Motivations" text={character.goals} limit={100} />
                        <p className="scene-ctx__sub">What they know:</p>
                        <Knowledge type="character" id={character.id} eventFilter={eventFilter} />
                        <button type="button" className="scene-ctx__link" onClick={() => void openReferenceWindow(projectId ?? '', 'character', character.id, character.name)}>
                          Open Reference ↗
                        </button>
                      </Card>
                    );
                  })}
                />
                <Group
                  icon="icon-box"
                  label={`Items (${itemIds.length})`}
                  empty="No items assigned"
                  hasValue={itemIds.length > 0}
                  editor={<MultiSelect options={items.map((i) => ({ value: i.id, label: i.name }))} value={itemIds} placeholder="Search items..." onChange={(next) => void setItems(next)} />}
                  cards={itemIds.map((id) => {
                    const item = items.find((i) => i.id === id);
                    if (!item) return null;
                    return (
                      <Card key={id} image={picture(item.featured_image)} name={item.name} badge={item.item_type}>
                        <Text text={item.description} limit={150} />
                        <Text label="Significance" text={item.significance} limit={100} />
                        <button type="button" className="scene-ctx__link" onClick={() => void openReferenceWindow(projectId ?? '', 'item', item.id, item.name)}>
                          Open Reference ↗
                        </button>
                      </Card>
                    );
                  })}
                />
                <Group
                  icon="icon-clock"
                  label="Timeline Event"
                  empty="No event assigned"
                  hasValue={!!event}
                  editor={single(scene.event_id, events, (id) => assign({ event_id: id }))}
                  cards={
                    event && (
                      <Card name={event.name} badge={scene.event_position || 'during'}>
                        <Text label="Timeline" text={timelines.find((t) => t.id === event.timeline_id)?.name ?? ''} limit={100} />
                        {event.description ? <Text text={event.description} limit={200} /> : <p className="scene-ctx__muted">No description yet</p>}
                        <button type="button" className="scene-ctx__link" onClick={() => void openReferenceWindow(projectId ?? '', 'event', event.id, event.name)}>
                          Open Reference ↗
                        </button>
                      </Card>
                    )
                  }
                />
                <Group
                  icon="icon-characters"
                  label="POV Character"
                  empty="None set"
                  hasValue={!!scene.pov_character_id}
                  editor={single(scene.pov_character_id, characters, (id) => assign({ pov_character_id: id }))}
                  cards={<p className="scene-ctx__pov">{characters.find((c) => c.id === scene.pov_character_id)?.name ?? 'Unknown'}</p>}
                />
              </>
            )}
          </Panel>
        )}
        {scene && sortedNotes.length > 0 && (
          <Panel id="notes" icon="icon-pin" label={`Notes (${sortedNotes.length})`} open={panels.notes} toggle={toggle}>
            {sortedNotes.map((note) => {
              const current = anchors.get(note.id);
              const orphaned = !!note.anchor_text && current === undefined;
              const color = noteColor(note.color);
              return (
                <div
                  key={note.id}
                  className={`scene-ctx__note-card${orphaned ? ' scene-ctx__note-card--orphaned' : ''}`}
                  style={{ background: color.panelFill, borderColor: color.border }}
                >
                  <div className="scene-ctx__note-head">
                    <span>{`${noteType(note.note_type).symbol} ${noteType(note.note_type).label}`}</span>
                    {orphaned && (
                      <span title="Anchor text no longer found in this scene">
                        <EditorIcon name="icon-attention" size={12} />
                      </span>
                    )}
                    <span className="scene-ctx__spacer" />
                    {!orphaned && (
                      <button type="button" className="scene-ctx__icon-btn" title="Scroll to this note in the editor" aria-label="Scroll to this note in the editor" onClick={() => locate(note.id)}>
                        <EditorIcon name="icon-search" size={12} />
                      </button>
                    )}
                    <button type="button" className="scene-ctx__icon-btn" title="Delete this note" aria-label="Delete this note" onClick={() => setDeleting(note)}>
                      <EditorIcon name="icon-trash" size={12} />
                    </button>
                  </div>
                  {(current || note.anchor_text) && <p className="scene-ctx__anchor">{`"${current ?? note.anchor_text}"`}</p>}
                  {note.content && <p className="scene-ctx__note-text">{note.content}</p>}
                </div>
              );
            })}
            <button
              type="button"
              className="scene-ctx__link"
              onClick={() => {
                openInEditor({ type: 'scene', id: scene.id });
                setPage('reader');
              }}
            >
              Open in Reader to edit notes ↗
            </button>
          </Panel>
        )}
        {scene && !front && plot.length > 0 && (
          <Panel id="plotItems" icon="icon-box" label={`Plot Items (${unresolved}/${plot.length})`} open={panels.plotItems} toggle={toggle}>
            {plot.map(({ item, at }) => {
              const introducedHere = at === here;
              const status = item.resolved_in_scene_id ? 'Resolved' : introducedHere ? 'Introduced here' : 'Unresolved';
              return (
                <div key={item.id} className="scene-ctx__plot-item">
                  <div className="scene-ctx__note-head">
                    <strong>{item.name}</strong>
                    {item.item_type && <span className="scene-ctx__badge">{item.item_type}</span>}
                    <span className="scene-ctx__spacer" />
                    <span className={`scene-ctx__plot-status scene-ctx__plot-status--${status === 'Resolved' ? 'resolved' : 'open'}`}>{status}</span>
                  </div>
                  {!introducedHere && <p className="scene-ctx__muted">{`Introduced: ${scenePlace(order[at]?.id ?? null)}`}</p>}
                  {item.resolved_in_scene_id && <p className="scene-ctx__muted">{`Resolved: ${scenePlace(item.resolved_in_scene_id)}`}</p>}
                  {!item.resolved_in_scene_id && !introducedHere && (
                    <button
                      type="button"
                      className="scene-ctx__link"
                      onClick={async () => {
                        if (!projectId) return;
                        const marked = { ...item, resolved_in_scene_id: scene.id };
                        await storeOrShow(`"${item.name}" as resolved in this scene`, () => updateItem({ projectId, ...flatKeys(marked) }));
                        void loadItems(projectId);
                      }}
                    >
                      Resolve in this scene
                    </button>
                  )}
                </div>
              );
            })}
          </Panel>
        )}
      </div>
      <ConfirmDialog
        open={deleting !== null}
        title="Delete Note"
        message="Are you sure you want to delete this note? This cannot be undone."
        onCancel={() => setDeleting(null)}
        onConfirm={() => deleting && void removeNote(deleting)}
      />
    </aside>
  );
}
