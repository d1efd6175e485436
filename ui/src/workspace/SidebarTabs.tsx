// The sidebar's selection tabs: a book with its cover, a chapter, a scene, several scenes, a timeline or event.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { MultiSelect } from '../bible/MultiSelect';
import { updateItem } from '../bible/storyBibleApi';
import { loadMissingLists, useStoryBibleStore } from '../bible/storyBibleStore';
import { TagInput } from '../bible/TagInput';
import { useTimelineStore, type TimelineSelection } from '../bible/timelineStore';
import { PAGE_TYPES, SCENE_TYPES } from '../editor/chapterDocument';
import { EditorIcon } from '../editor/EditorIcon';
import { useEditorStore } from '../editor/editorStore';
import type { Book, Scene } from '../editor/types';
import { ConfirmDialog } from '../frame/ConfirmDialog';
import { BookSummaryBanner, BookSummaryButton, useBookSummaryRunning, WriteWithAiButton } from '../brainstorm/SummaryControls';
import { writeChapterSummaryWithAi, writeSceneSummaryWithAi } from '../brainstorm/summaries';
import { fileUrl } from '../ipc';
import { Icon } from '../frame/Icon';
import { useNavigationStore } from '../frame/navigationStore';
import { usePendingSave } from '../frame/pendingSaves';
import { useProjectStore } from '../project/projectStore';
import { CoverControl, isCoverPath } from './CoverControl';
import { chaptersOf, isFrontMatterChapter, isLocked, jsonList, pageEstimate, scenesOf, statusInfo } from './model';
import { openBookInEditor, openChapterInEditor, openSceneInEditor } from './workspaceActions';
import { sceneFields, updateScene as updateSceneCall, updateSceneStatus as updateStatusCall } from './workspaceApi';
import { useProjectBaseDir } from './WorkspaceSidebar';
import { useWorkspaceStore } from './workspaceStore';

const projectId = () => useProjectStore.getState().activeProject?.project_id ?? '';

export const BOOK_STATUSES = [
  { value: 'outline', label: 'Outline' },
  { value: 'draft', label: 'Draft' },
  { value: 'revision', label: 'Revision' },
  { value: 'final', label: 'Final' },
  { value: 'published', label: 'Published' },
];
const statusLabel = (value: string) => BOOK_STATUSES.find((status) => status.value === value)?.label ?? value;

export function CoverImage({ book, small }: { book: Book; small?: boolean }) {
  const baseDir = useProjectBaseDir();
  if (!baseDir || !isCoverPath(book.cover_image)) return null;
  return <img className={`sidebar__cover${small ? ' sidebar__cover--small' : ''}`} alt={`Cover of ${book.name}`} src={fileUrl(`${baseDir}/${book.cover_image}`)} />;
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field sidebar__field">
      <span className="field__label">{label}</span>
      {children}
    </label>
  );
}

function Details({ rows }: { rows: Array<[string, ReactNode]> }) {
  return (
    <section className="sidebar__section">
      <h3 className="sidebar__heading">Details</h3>
      <dl className="sidebar__details">
        {rows.map(([label, value]) => (
          <div key={label} className="sidebar__detail">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function Header({ icon, title, locked, dirty, onSave }: { icon: string; title: string; locked: boolean; dirty: boolean; onSave(): void }) {
  return (
    <header className="sidebar__header">
      <EditorIcon name={icon} size={16} />
      <h2 className="sidebar__title">{title}</h2>
      {locked && (
        <span className="sidebar__lock" title="Book is locked">
          <Icon name="icon-lock" size={13} />
        </span>
      )}
      <span className="sidebar__spacer" />
      {dirty && !locked && (
        <button type="button" className="btn btn--small btn--primary" onClick={onSave}>
          Save
        </button>
      )}
    </header>
  );
}

const SaveError = ({ text }: { text: string | null }) =>
  text ? (
    <p className="sidebar__error" role="alert" title={text}>
      {`Not saved: ${text}`}
    </p>
  ) : null;

/** A form over a stored record: takes the record's values again when they change, unless it holds changes. */
function useForm<T>(stored: T | null) {
  const [form, setForm] = useState<T | null>(stored);
  const [dirty, setDirty] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const storedKey = JSON.stringify(stored);
  useEffect(() => {
    if (!dirty) setForm(stored);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storedKey]);
  const change = (fields: Partial<T>) => {
    setForm((current) => (current ? { ...current, ...fields } : current));
    setDirty(true);
  };
  const saved = (ok: boolean) => {
    if (ok) {
      setDirty(false);
      setError(null);
    } else setError(useWorkspaceStore.getState().error ?? 'Not saved');
    return ok;
  };
  // The tab's own save runs when the window closes or the page goes away with the form unsaved.
  const flush = useRef<(() => Promise<boolean>) | null>(null);
  usePendingSave(dirty, async () => {
    if (flush.current && !(await flush.current())) throw useWorkspaceStore.getState().error ?? 'Not saved';
  });
  const flushWith = (save: () => Promise<boolean>) => {
    flush.current = save;
  };
  return { form, dirty, error, change, saved, flushWith };
}

export function BookTab({ bookId }: { bookId: string }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const book = books.find((b) => b.id === bookId) ?? null;
  const baseDir = useProjectBaseDir();
  const stored = book ? { name: book.name, status: book.status, synopsis: book.synopsis, concept: book.concept, blurb: book.blurb } : null;
  const { form, dirty, error, change, saved, flushWith } = useForm(stored);
  const [asking, setAsking] = useState<string | null>(null);
  const summarising = useBookSummaryRunning(bookId);
  if (!book || !form) return null;
  const locked = isLocked(book.status);
  const frozen = locked || summarising;
  const bookChapters = chaptersOf({ chapters }, book.id);
  const bookScenes = bookChapters.flatMap((c) => scenesOf({ scenes }, c.id));
  const words = bookScenes.reduce((sum, s) => sum + s.word_count, 0);
  const save = async () => saved(await useWorkspaceStore.getState().updateBook(projectId(), book.id, form.name, form.status, form.synopsis, form.concept, form.blurb));
  flushWith(save);
  const chooseStatus = (value: string) => {
    if (isLocked(value) !== isLocked(form.status)) setAsking(value);
    else change({ status: value });
  };
  const locking = asking !== null && isLocked(asking);
  return (
    <div className="sidebar__tab-body">
      <BookSummaryBanner bookId={book.id} />
      <Header icon="icon-book-cover" title={book.name || 'Untitled'} locked={locked} dirty={dirty} onSave={() => void save()} />
      {locked && <p className="sidebar__banner">{`This book is locked (${book.status}). Change the status to edit.`}</p>}
      <SaveError text={error} />
      <Details rows={[['Chapters', bookChapters.filter((c) => !isFrontMatterChapter(c)).length], ['Scenes', bookScenes.length], ['Words', words.toLocaleString()], ['Est. Pages', pageEstimate(words)]]} />
      <section className="sidebar__section sidebar__form">
        <Field label="Title">
          <input className="field__input" value={form.name} disabled={frozen} onChange={(event) => change({ name: event.target.value })} />
        </Field>
        <Field label="Status">
          <select className="field__input" value={form.status} disabled={summarising} onChange={(event) => chooseStatus(event.target.value)}>
            {BOOK_STATUSES.map((status) => (
              <option key={status.value} value={status.value}>
                {status.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Synopsis / Arc">
          <textarea className="field__input" rows={6} placeholder="Book summary, story arc..." value={form.synopsis} disabled={frozen} onChange={(event) => change({ synopsis: event.target.value })} />
        </Field>
        {!locked && bookScenes.some((s) => s.word_count > 0) && <BookSummaryButton projectId={projectId()} bookId={book.id} />}
        <Field label="Concept">
          <textarea className="field__input" rows={6} placeholder="Core concept, themes, elevator pitch..." value={form.concept} disabled={frozen} onChange={(event) => change({ concept: event.target.value })} />
        </Field>
        <Field label="Blurb">
          <textarea className="field__input" rows={6} placeholder="Back-of-the-book teaser, marketing copy..." value={form.blurb} disabled={frozen} onChange={(event) => change({ blurb: event.target.value })} />
        </Field>
        <div className="field sidebar__field">
          <span className="field__label">Cover Image</span>
          <CoverControl book={book} baseDir={baseDir} disabled={frozen} />
        </div>
      </section>
      <footer className="sidebar__footer">
        <button
          type="button"
          className="btn"
          onClick={() => {
            useEditorStore.getState().setPendingTarget({ type: 'book', id: book.id });
            useNavigationStore.getState().setPage('reader');
          }}
        >
          Read
        </button>
        <button type="button" className="btn btn--primary" onClick={() => openBookInEditor(book.id)}>
          Edit
        </button>
      </footer>
      <ConfirmDialog
        open={asking !== null}
        title={locking ? 'Lock this book?' : 'Unlock this book?'}
        message={
          locking
            ? `Setting the status to ${statusLabel(asking ?? '')} will lock this book. All content and structure will become read-only until the status is changed back.`
            : `Changing the status to ${statusLabel(asking ?? '')} will unlock this book for editing.`
        }
        confirmLabel={locking ? 'Lock book' : 'Unlock book'}
        destructive={false}
        onCancel={() => setAsking(null)}
        onConfirm={() => {
          if (asking) change({ status: asking });
          setAsking(null);
        }}
      />
    </div>
  );
}

export function ChapterTab({ chapterId }: { chapterId: string }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const chapter = chapters.find((c) => c.id === chapterId) ?? null;
  const { form, dirty, error, change, saved, flushWith } = useForm(chapter ? { name: chapter.name, summary: chapter.summary } : null);
  if (!chapter || !form) return null;
  const locked = isLocked(books.find((b) => b.id === chapter.book_id)?.status);
  const own = scenesOf({ scenes }, chapter.id);
  const words = own.reduce((sum, s) => sum + s.word_count, 0);
  const frontMatter = isFrontMatterChapter(chapter);
  const save = async () => saved(await useWorkspaceStore.getState().updateChapter(projectId(), chapter.id, form.name, form.summary));
  flushWith(save);
  return (
    <div className="sidebar__tab-body">
      <Header icon="icon-doc-text" title={frontMatter ? 'Book Pages' : chapter.name || 'Untitled Chapter'} locked={locked} dirty={dirty} onSave={() => void save()} />
      <SaveError text={error} />
      <Details rows={[['Scenes', own.length], ['Words', words.toLocaleString()], ['Est. Pages', pageEstimate(words)]]} />
      {!frontMatter && (
        <section className="sidebar__section sidebar__form">
          <Field label="Title">
            <input className="field__input" value={form.name} disabled={locked} onChange={(event) => change({ name: event.target.value })} />
          </Field>
          <Field label="Summary">
            <textarea className="field__input" rows={6} placeholder="Describe your chapter..." value={form.summary} disabled={locked} onChange={(event) => change({ summary: event.target.value })} />
          </Field>
          {!locked && own.some((s) => s.word_count > 0) && (
            <WriteWithAiButton
              write={() => writeChapterSummaryWithAi(projectId(), chapter.id)}
              onWritten={(text) => {
                change({ summary: text });
                saved(true);
              }}
            />
          )}
        </section>
      )}
      <footer className="sidebar__footer">
        <button type="button" className="btn btn--primary" onClick={() => openChapterInEditor(chapter)}>
          Open in Editor
        </button>
      </footer>
    </div>
  );
}

type SceneForm = ReturnType<typeof sceneFields>;

/** Items newly added to a scene that need resolving and have no introducing scene are introduced there. */
export async function introduceItems(sceneId: string, before: string[], after: string[]) {
  const bible = useStoryBibleStore.getState();
  const added = after.filter((id) => !before.includes(id));
  let changed = false;
  for (const id of added) {
    const item = bible.items.find((candidate) => candidate.id === id);
    if (item && item.requires_resolution && !item.introduced_in_scene_id) {
      await updateItem(projectId(), { ...item, introduced_in_scene_id: sceneId }).catch(() => {});
      changed = true;
    }
  }
  if (changed) await bible.loadItems(projectId());
}

export function SceneTab({ sceneId }: { sceneId: string }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const characters = useStoryBibleStore((s) => s.characters);
  const locations = useStoryBibleStore((s) => s.locations);
  const items = useStoryBibleStore((s) => s.items);
  const events = useTimelineStore((s) => s.events);
  const scene = scenes.find((s) => s.id === sceneId) ?? null;
  const { form, dirty, error, change, saved, flushWith } = useForm<SceneForm>(scene ? sceneFields(scene) : null);
  useEffect(() => {
    const id = projectId();
    if (id) loadMissingLists(id);
  }, []);
  if (!scene || !form) return null;
  const chapter = chapters.find((c) => c.id === scene.chapter_id);
  const locked = isLocked(books.find((b) => b.id === chapter?.book_id)?.status);
  const frontMatter = isFrontMatterChapter(chapter);
  const status = statusInfo(scene.status);
  const types = frontMatter ? PAGE_TYPES : SCENE_TYPES;
  const save = async () => {
    const before = jsonList(scene.item_ids);
    const ok = await useWorkspaceStore.getState().updateScene(projectId(), scene.id, form);
    saved(ok);
    if (ok) await introduceItems(scene.id, before, jsonList(form.item_ids));
    return ok;
  };
  flushWith(save);
  const single = (value: string | null, options: Array<{ id: string; name: string }>, onChange: (next: string | null) => void) => (
    <select className="field__input" value={value ?? ''} disabled={locked} onChange={(event) => onChange(event.target.value || null)}>
      <option value="">None</option>
      {options.map((option) => (
        <option key={option.id} value={option.id}>
          {option.name}
        </option>
      ))}
    </select>
  );
  return (
    <div className="sidebar__tab-body">
      <Header icon={types.find((t) => t.value === scene.scene_type)?.icon ?? 'icon-clapper'} title="Scene" locked={locked} dirty={dirty} onSave={() => void save()} />
      <SaveError text={error} />
      <Details
        rows={[
          ['Words', scene.word_count.toLocaleString()],
          ['Est. Pages', pageEstimate(scene.word_count)],
          [
            'Status',
            <button
              key="status"
              type="button"
              className={`sidebar__status-badge sidebar__status-badge--${scene.status}`}
              disabled={locked}
              title={locked ? 'Book is locked' : `${status.label} — click to ${scene.status === 'clean' ? 'set to Draft' : 'mark Reviewed'}`}
              onClick={() => void useWorkspaceStore.getState().updateSceneStatus(projectId(), scene.id, scene.status === 'clean' ? 'draft' : 'clean')}
            >
              {status.label}
            </button>,
          ],
        ]}
      />
      <section className="sidebar__section">
        <h3 className="sidebar__heading">{frontMatter ? 'Page Type' : 'Scene Type'}</h3>
        <div className="sidebar__types">
          {types.map((type) => (
            <button
              key={type.value}
              type="button"
              disabled={locked}
              className={`sidebar__type${form.scene_type === type.value ? ' sidebar__type--active' : ''}`}
              onClick={() => change({ scene_type: type.value })}
            >
              {type.icon && <EditorIcon name={type.icon} size={13} />}
              {type.label}
            </button>
          ))}
        </div>
      </section>
      {!frontMatter && (
        <section className="sidebar__section sidebar__form">
          <Field label="Summary">
            {locked ? (
              <p className="sidebar__muted">Book is locked</p>
            ) : (
              <textarea className="field__input" rows={6} placeholder="What happens in this scene..." value={form.synopsis} onChange={(event) => change({ synopsis: event.target.value })} />
            )}
          </Field>
          {!locked && scene.word_count > 0 && (
            <WriteWithAiButton
              write={() => writeSceneSummaryWithAi(projectId(), scene.id)}
              onWritten={(text) => {
                change({ synopsis: text });
                saved(true);
              }}
            />
          )}
          {scene.synopsis_stale && (
            <p className="sidebar__notice">
              Prose edited. Is summary up to date?
              <button type="button" className="btn btn--small" title="Dismiss" onClick={() => void useWorkspaceStore.getState().setSynopsisStale(projectId(), scene.id, false)}>
                Dismiss
              </button>
            </p>
          )}
          <Field label="Tags">
            <TagInput value={jsonList(form.tags)} disabled={locked} placeholder="Add tag..." onChange={(next) => change({ tags: JSON.stringify(next) })} />
          </Field>
          <h3 className="sidebar__heading">Assignments</h3>
          <Field label="POV Character">{single(form.pov_character_id, characters, (next) => change({ pov_character_id: next }))}</Field>
          <Field label="Location">{single(form.location_id, locations, (next) => change({ location_id: next }))}</Field>
          <h3 className="sidebar__heading">Timeline Event</h3>
          <Field label="Event">{single(form.event_id, events, (next) => change({ event_id: next }))}</Field>
          {form.event_id && (
            <Field label="Position">
              <select className="field__input" value={form.event_position || 'during'} disabled={locked} onChange={(event) => change({ event_position: event.target.value })}>
                <option value="before">Before</option>
                <option value="during">During</option>
                <option value="after">After</option>
              </select>
            </Field>
          )}
          <div className="field sidebar__field">
            <span className="field__label">Characters in Scene</span>
            <MultiSelect
              options={characters.map((c) => ({ value: c.id, label: c.name }))}
              value={jsonList(form.character_ids)}
              disabled={locked}
              placeholder="Search characters..."
              onChange={(next) => change({ character_ids: JSON.stringify(next) })}
            />
          </div>
          <div className="field sidebar__field">
            <span className="field__label">Items in Scene</span>
            <MultiSelect
              options={items.map((i) => ({ value: i.id, label: i.name }))}
              value={jsonList(form.item_ids)}
              disabled={locked}
              placeholder="Search items..."
              onChange={(next) => change({ item_ids: JSON.stringify(next) })}
            />
          </div>
        </section>
      )}
      <footer className="sidebar__footer">
        <button type="button" className="btn btn--primary" onClick={() => openSceneInEditor(scene.id)}>
          Open in Editor
        </button>
      </footer>
    </div>
  );
}

export function MultiSceneTab({ ids }: { ids: string[] }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const chosen = ids.map((id) => scenes.find((s) => s.id === id)).filter((s): s is Scene => Boolean(s));
  if (chosen.length === 0) return null;
  const chapterOf = (scene: Scene) => chapters.find((c) => c.id === scene.chapter_id);
  const firstBook = books.find((b) => b.id === chapterOf(chosen[0])?.book_id);
  const locked = isLocked(firstBook?.status);
  const words = chosen.reduce((sum, s) => sum + s.word_count, 0);
  const allPages = chosen.every((s) => isFrontMatterChapter(chapterOf(s)));
  const types = allPages ? PAGE_TYPES : SCENE_TYPES;
  const shared = chosen.every((s) => s.scene_type === chosen[0].scene_type) ? chosen[0].scene_type : null;
  const setStatus = (status: string) => {
    useWorkspaceStore.setState((state) => ({ scenes: state.scenes.map((s) => (ids.includes(s.id) ? { ...s, status } : s)) }));
    void Promise.allSettled(chosen.map((s) => updateStatusCall(projectId(), s.id, status))).then((results) => {
      if (results.some((result) => result.status === 'rejected')) void useWorkspaceStore.getState().loadWorkspace(projectId());
    });
  };
  const setType = (sceneType: string) => {
    useWorkspaceStore.setState((state) => ({ scenes: state.scenes.map((s) => (ids.includes(s.id) ? { ...s, scene_type: sceneType } : s)) }));
    void Promise.allSettled(chosen.map((s) => updateSceneCall(projectId(), s.id, { ...sceneFields(s), scene_type: sceneType }))).then((results) => {
      if (results.some((result) => result.status === 'rejected')) void useWorkspaceStore.getState().loadWorkspace(projectId());
    });
  };
  return (
    <div className="sidebar__tab-body">
      <header className="sidebar__header">
        <h2 className="sidebar__title">{`${chosen.length} Scenes Selected`}</h2>
      </header>
      <section className="sidebar__section">
        <h3 className="sidebar__heading">Summary</h3>
        <dl className="sidebar__details">
          <div className="sidebar__detail">
            <dt>Selected</dt>
            <dd>{chosen.length}</dd>
          </div>
          <div className="sidebar__detail">
            <dt>Total Words</dt>
            <dd>{words.toLocaleString()}</dd>
          </div>
          <div className="sidebar__detail">
            <dt>Est. Pages</dt>
            <dd>{pageEstimate(words)}</dd>
          </div>
        </dl>
      </section>
      {!locked && (
        <>
          <section className="sidebar__section">
            <h3 className="sidebar__heading">Batch Set Status</h3>
            <div className="sidebar__row">
              <button type="button" className="btn btn--small" onClick={() => setStatus('draft')}>
                Set all draft
              </button>
              <button type="button" className="btn btn--small" onClick={() => setStatus('clean')}>
                Set all clean
              </button>
            </div>
          </section>
          <section className="sidebar__section">
            <h3 className="sidebar__heading">
              {`Batch Set Scene Type${allPages ? ' (Book Pages)' : ''}`}
              {shared === null && <span className="sidebar__muted"> (mixed)</span>}
            </h3>
            <div className="sidebar__types">
              {types.map((type) => (
                <button key={type.value} type="button" className={`sidebar__type${shared === type.value ? ' sidebar__type--active' : ''}`} onClick={() => setType(type.value)}>
                  {type.icon && <EditorIcon name={type.icon} size={13} />}
                  {type.label}
                </button>
              ))}
            </div>
          </section>
        </>
      )}
    </div>
  );
}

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
