// The sidebar's project overview: name, words and target, structure, statuses, books, tips and warnings.
import { useMemo, useState } from 'react';
import { useStoryBibleStore } from '../model/storyBibleStore';
import { useTimelineStore } from '../model/timelineStore';
import { EditorIcon } from '../base/EditorIcon';
import { Icon } from '../base/Icon';
import { isPageId } from '../base/pages';
import { textStorage } from '../base/storage';
import { useProjectStore } from '../model/projectStore';
import { CoverImage } from './CoverImage';
import { chaptersOf, isFrontMatterChapter, isLocked, pageEstimate, parseTarget, plural, scenesOf, STATUS_BAR_ORDER, statusInfo, targetProgress } from '../model/workspaceData';
import { StatusBar } from './StatusBar';
import { openSceneInEditor } from './workspaceActions';
import { useWorkspaceStore } from '../model/workspaceStore';
import { heldTree, selectItem } from '../model/workspaceTree';
import { renameProject } from '../model/projectActions';
import { setPage } from '../base/navigation';

const targetKey = (projectId: string) => `wc-target-${projectId}`;
const tipsDismissedKey = (projectId: string) => `tips-dismissed-${projectId}`;
const tipIndexKey = (projectId: string) => `getting-started-idx-${projectId}`;

const TIPS = [
  { badge: 'Your workspace', icon: 'icon-workspace', title: 'Start mapping out your story', body: "You're in your Workspace! Think of it as a visual planning board. Add chapters and scenes, sketch out plot beats and drag things around as your story takes shape." },
  { badge: 'Brainstorming', icon: 'icon-notes', title: 'Capture your ideas early', body: 'Notes are a great scratch pad for rough thoughts, research and plot threads. Start here before committing anything to your story.', link: 'Open Notes', target: 'booknotes' },
  { badge: 'Writing', icon: 'icon-pen', title: 'Just start writing', body: 'Have a scene in your head? Jump straight into the editor and get those words down. You can always work out the structure later.', link: 'Start Writing', target: 'editor:first-scene' },
  { badge: 'World building', icon: 'icon-characters', title: 'Start with a character', body: 'Have someone in mind already? Bring them to life with a backstory, relationships and places. Your story can grow around them.', link: 'Create Characters', target: 'characters' },
  { badge: 'World building', icon: 'icon-location', title: 'Start with a location', body: 'Have a location in mind already? Bring it to life with a description, history and atmosphere. Your story can grow around it.', link: 'Create Locations', target: 'locations' },
  { badge: 'Timelines', icon: 'icon-time', title: 'Keep track of what happens when', body: "Map out events across your story's timelines, explore how they connect and keep track of the order in which things happen.", link: 'View Timeline', target: 'timeline' },
];

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

const noun = (count: number, singular: string) => `${count} ${count === 1 ? singular : `${singular}s`}`;

function ProjectName() {
  const name = useProjectStore((s) => s.activeProject?.name ?? '');
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const finish = (store: boolean) => {
    setEditing(false);
    const trimmed = text.trim();
    if (store && trimmed && trimmed !== name) void renameProject(trimmed);
  };
  return (
    <section className="sidebar__section">
      <h3 className="sidebar__heading">Project Name</h3>
      {editing ? (
        <input
          className="field__input"
          autoFocus
          placeholder="Project name"
          value={text}
          onChange={(event) => setText(event.target.value)}
          onBlur={() => finish(true)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') finish(true);
            if (event.key === 'Escape') finish(false);
          }}
        />
      ) : (
        <button
          type="button"
          className="sidebar__project-name"
          title="Click to rename project"
          onClick={() => {
            setText(name);
            setEditing(true);
          }}
        >
          <span>{name || 'Untitled Project'}</span>
          <EditorIcon name="icon-pen" size={13} />
        </button>
      )}
    </section>
  );
}

function WordCount({ projectId, words }: { projectId: string; words: number }) {
  const [target, setTarget] = useState<number | null>(() => parseTarget(textStorage().getItem(targetKey(projectId)) ?? ''));
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const save = () => {
    const value = parseTarget(text);
    if (value !== null) {
      textStorage().setItem(targetKey(projectId), String(value));
      setTarget(value);
    }
    setEditing(false);
  };
  const progress = target ? targetProgress(words, target) : null;
  return (
    <section className="sidebar__section">
      <h3 className="sidebar__heading">Word Count</h3>
      <div className="sidebar__big-number">
        {words.toLocaleString()}
        {words > 0 && <span className="sidebar__muted">{` · ${pageEstimate(words)} pages`}</span>}
      </div>
      {progress && (
        <div className="sidebar__target">
          <div className="progress">
            <div className="progress__fill" style={{ width: `${progress.percent}%` }} />
          </div>
          <span className="sidebar__muted">{progress.text}</span>
        </div>
      )}
      {editing ? (
        <div className="sidebar__target-edit">
          <input
            className="field__input field__input--number"
            autoFocus
            inputMode="numeric"
            placeholder="e.g. 80,000"
            aria-label="Word target"
            value={text}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') save();
              if (event.key === 'Escape') setEditing(false);
            }}
          />
          <button type="button" className="btn btn--small btn--primary" title="Save" onClick={save}>
            ✓
          </button>
          <button type="button" className="btn btn--small" title="Cancel" onClick={() => setEditing(false)}>
            ✕
          </button>
          {target && (
            <button
              type="button"
              className="btn btn--small"
              title="Remove target"
              onClick={() => {
                textStorage().removeItem(targetKey(projectId));
                setTarget(null);
                setEditing(false);
              }}
            >
              <Icon name="icon-trash" size={13} />
            </button>
          )}
        </div>
      ) : (
        <button
          type="button"
          className="sidebar__link"
          onClick={() => {
            setText(target ? String(target) : '');
            setEditing(true);
          }}
        >
          {target ? 'Edit target' : 'Add target'}
        </button>
      )}
    </section>
  );
}

function Tips({ projectId }: { projectId: string }) {
  const [dismissed, setDismissed] = useState(() => textStorage().getItem(tipsDismissedKey(projectId)) === '1');
  const [index, setIndex] = useState(() => {
    const stored = Number(sessionStore()?.getItem(tipIndexKey(projectId)));
    const next = Number.isInteger(stored) && sessionStore()?.getItem(tipIndexKey(projectId)) !== null ? (stored + 1) % TIPS.length : 0;
    sessionStore()?.setItem(tipIndexKey(projectId), String(next));
    return next;
  });
  if (dismissed) return null;
  const tip = TIPS[index];
  const follow = () => {
    if (!tip.target) return;
    if (tip.target === 'editor:first-scene') {
      const state = heldTree();
      const book = [...state.books].sort((a, b) => a.sort_order - b.sort_order)[0];
      const chapter = book ? chaptersOf(state, book.id).find((c) => !isFrontMatterChapter(c)) : undefined;
      const scene = chapter ? scenesOf(state, chapter.id)[0] : undefined;
      if (scene) openSceneInEditor(scene.id);
      else setPage('editor');
    } else if (isPageId(tip.target)) setPage(tip.target);
  };
  return (
    <section className="sidebar__section tips-card">
      <div className="tips-card__top">
        <Icon name="icon-lightbulb" size={14} />
        <span>Discover Pagora</span>
        <span className="tips-card__counter">{`${index + 1} / ${TIPS.length}`}</span>
        <button
          type="button"
          className="tips-card__dismiss"
          title="Dismiss tips"
          aria-label="Dismiss tips"
          onClick={() => {
            textStorage().setItem(tipsDismissedKey(projectId), '1');
            setDismissed(true);
          }}
        >
          ✕
        </button>
      </div>
      <span className="tips-card__badge">
        <Icon name={tip.icon} size={12} />
        {tip.badge}
      </span>
      <h4 className="tips-card__title">{tip.title}</h4>
      <p className="tips-card__body">{tip.body}</p>
      <div className="tips-card__actions">
        {tip.link && (
          <button type="button" className="sidebar__link" onClick={follow}>
            {`${tip.link} ↗`}
          </button>
        )}
        <button
          type="button"
          className="tips-card__next"
          title="Next tip"
          aria-label="Next tip"
          onClick={() => {
            const next = (index + 1) % TIPS.length;
            sessionStore()?.setItem(tipIndexKey(projectId), String(next));
            setIndex(next);
          }}
        >
          ›
        </button>
      </div>
    </section>
  );
}

function BookCard({ bookId }: { bookId: string }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const [open, setOpen] = useState(true);
  const book = books.find((b) => b.id === bookId);
  if (!book) return null;
  const regular = chaptersOf({ chapters }, book.id).filter((c) => !isFrontMatterChapter(c));
  const own = regular.flatMap((c) => scenesOf({ scenes }, c.id));
  const words = own.reduce((sum, s) => sum + s.word_count, 0);
  const badge = book.status === 'draft' ? 'badge--info' : book.status === 'published' ? 'badge--success' : 'badge--warning';
  return (
    <div className="sidebar__book-card">
      <button type="button" className="sidebar__book-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className={`sidebar__chevron${open ? ' sidebar__chevron--open' : ''}`}>›</span>
        <span className="sidebar__book-name">{book.name || 'Untitled'}</span>
        <span className={`badge badge--sm ${badge}`}>{book.status}</span>
        {isLocked(book.status) && <Icon name="icon-lock" size={12} />}
      </button>
      {open && (
        <div className="sidebar__book-body">
          <CoverImage book={book} small />
          <span className="sidebar__muted">{`${words.toLocaleString()} words (${pageEstimate(words)} pg) · ${regular.length} ch · ${own.length} scenes`}</span>
          <StatusBar scenes={own} />
        </div>
      )}
    </div>
  );
}

export function ProjectTab() {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? '');
  const { books, chapters, scenes } = useWorkspaceStore();
  const timelines = useTimelineStore((s) => s.timelines);
  const events = useTimelineStore((s) => s.events);
  const items = useStoryBibleStore((s) => s.items);

  const regularChapters = useMemo(() => chapters.filter((c) => !isFrontMatterChapter(c)), [chapters]);
  const regularScenes = useMemo(() => {
    const regular = new Set(regularChapters.map((c) => c.id));
    return scenes.filter((s) => regular.has(s.chapter_id));
  }, [scenes, regularChapters]);
  const words = scenes.reduce((sum, s) => sum + s.word_count, 0);
  const ordered = [...books].sort((a, b) => a.sort_order - b.sort_order);

  const select = (type: 'scene' | 'chapter', id: string) => selectItem({ type, id });
  const lastOfChapter = new Set(regularChapters.map((c) => scenesOf({ scenes }, c.id).at(-1)?.id));
  const storyOrder = ordered.flatMap((book) => chaptersOf({ chapters }, book.id).filter((c) => !isFrontMatterChapter(c)).flatMap((c) => scenesOf({ scenes }, c.id)));
  const noSynopsis = storyOrder.filter((s) => s.word_count > 0 && s.synopsis.trim() === '');
  const unsummarised = ordered.flatMap((book) => chaptersOf({ chapters }, book.id)).filter((c) => !isFrontMatterChapter(c) && c.summary.trim() === '');
  const aiUpdated = storyOrder.filter((s) => s.status === 'ai_updated');
  const stale = storyOrder.filter((s) => s.synopsis_stale);
  const empty = storyOrder.filter((s) => s.word_count === 0 && !lastOfChapter.has(s.id));
  const unresolved = items.filter((item) => item.requires_resolution && !item.resolved_in_scene_id);
  const warnings: Array<{ text: string; run(): void }> = [];
  if (noSynopsis.length) warnings.push({ text: `${noSynopsis.length} scene${plural(noSynopsis.length)} with no synopsis`, run: () => select('scene', noSynopsis[0].id) });
  if (unsummarised.length) warnings.push({ text: `${unsummarised.length} chapter${plural(unsummarised.length)} unsummarised`, run: () => select('chapter', unsummarised[0].id) });
  if (aiUpdated.length) warnings.push({ text: `${aiUpdated.length} scene${plural(aiUpdated.length)} flagged AI updated`, run: () => select('scene', aiUpdated[0].id) });
  if (stale.length) warnings.push({ text: `${stale.length} scene${plural(stale.length)} with outdated synopses`, run: () => select('scene', stale[0].id) });
  if (empty.length) warnings.push({ text: `${empty.length} scene${plural(empty.length)} with no content`, run: () => select('scene', empty[0].id) });
  if (unresolved.length) warnings.push({ text: `${unresolved.length} unresolved plot item${plural(unresolved.length)}`, run: () => setPage('items') });

  return (
    <div className="sidebar__project">
      <ProjectName />
      <WordCount key={projectId} projectId={projectId} words={words} />
      <section className="sidebar__section">
        <h3 className="sidebar__heading">Structure</h3>
        <p className="sidebar__text">
          {[noun(books.length, 'Book'), noun(regularChapters.length, 'Chapter'), noun(regularScenes.length, 'Scene'), noun(timelines.length, 'Timeline'), noun(events.length, 'Event')].join(' · ')}
        </p>
      </section>
      <section className="sidebar__section">
        <h3 className="sidebar__heading">Scene Status</h3>
        <StatusBar scenes={regularScenes} />
        <div className="sidebar__chips">
          {STATUS_BAR_ORDER.map((value) => {
            const count = regularScenes.filter((s) => s.status === value).length;
            if (count === 0) return null;
            const info = statusInfo(value);
            return (
              <span key={value} className="sidebar__status-chip">
                <span className="sidebar__dot" style={{ background: info.color }} />
                {`${count} ${info.label}`}
              </span>
            );
          })}
        </div>
      </section>
      <section className="sidebar__section">
        <h3 className="sidebar__heading">Per Book</h3>
        {ordered.map((book) => (
          <BookCard key={book.id} bookId={book.id} />
        ))}
      </section>
      <Tips key={projectId} projectId={projectId} />
      {warnings.length > 0 && (
        <section className="sidebar__section">
          <h3 className="sidebar__heading">Needs Attention</h3>
          {warnings.map((warning) => (
            <button key={warning.text} type="button" className="sidebar__warning" onClick={warning.run}>
              <EditorIcon name="icon-attention" size={14} />
              {warning.text}
            </button>
          ))}
        </section>
      )}
    </div>
  );
}

