// The Version History page: the snapshots of one scene, a preview, a word comparison with the current text, and restore.
// One component: the snapshot list, the preview and the comparison share the chosen snapshot and the scene.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useMemo, useRef, useState } from 'react';
import { errorMessage } from '../ipc';
import { Icon } from '../base/Icon';
import { heldFocus, setFocus } from '../base/focusStore';
import { useProjectStore } from '../model/projectStore';
import {
  ageText,
  entryLabel,
  groupByDay,
  historySize,
  isManualEntry,
  localTime,
  messageIcon,
  snapshotName,
} from './historyFormat';
import { sanitizeSceneHtml } from '../base/sanitize';
import type { Chapter, CommitInfo, Scene, WorkspaceData } from './types';
import { hasChanges, plainTextOfHtml, wordDiff } from './wordDiff';
import './history.css';
import { createSnapshot } from '../model/projectActions';
import { setPage } from '../base/navigation';
import {
  getFileAtCommit,
  getGitRepoSize,
  getSceneHistory,
  getWorkspaceData,
  readManuscript,
  reconcileScenes,
  restoreFileFromCommit,
} from '../ipc/calls';

const HISTORY_MAX_COUNT = 100;
const LOAD_FAILED_HTML = '<p><em>Could not load this snapshot.</em></p>';

const bySortOrder = <T extends { sort_order: number }>(a: T, b: T) => a.sort_order - b.sort_order;

function Spinner({ text }: { text: string }) {
  return (
    <div className="history__loading" role="status">
      <span className="history__spinner" aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

/** "Scene {n}" by the scene's place in its chapter, or "Scene" when it cannot be placed. */
function sceneLabel(scene: Scene | null, scenes: Scene[]): string {
  if (!scene) return 'Scene';
  const siblings = scenes.filter((candidate) => candidate.chapter_id === scene.chapter_id).sort(bySortOrder);
  const position = siblings.findIndex((candidate) => candidate.id === scene.id);
  return position < 0 ? 'Scene' : `Scene ${position + 1}`;
}

function firstSceneOfBook(data: WorkspaceData, bookId: string): Scene | null {
  const chapters = data.chapters.filter((chapter) => chapter.book_id === bookId).sort(bySortOrder);
  for (const chapter of chapters) {
    const scenes = data.scenes.filter((scene) => scene.chapter_id === chapter.id).sort(bySortOrder);
    if (scenes.length > 0) return scenes[0];
  }
  return null;
}

function DiffView({ oldHtml, newHtml }: { oldHtml: string; newHtml: string }) {
  const runs = useMemo(() => wordDiff(plainTextOfHtml(oldHtml), plainTextOfHtml(newHtml)), [oldHtml, newHtml]);
  if (!hasChanges(runs)) return <p className="history__identical">This snapshot is identical to the current version.</p>;
  return (
    <div className="history__diff">
      <div className="history__legend">
        <span className="history__diff-removed">Removed</span>
        <span className="history__diff-added">Added</span>
      </div>
      <div className="history__diff-text">
        {runs.map((run, index) =>
          run.kind === 'equal' ? (
            <span key={index}>{run.text}</span>
          ) : (
            <span key={index} className={run.kind === 'removed' ? 'history__diff-removed' : 'history__diff-added'}>
              {run.text}
            </span>
          ),
        )}
      </div>
    </div>
  );
}

export function VersionHistoryPage() {
  const project = useProjectStore((s) => s.activeProject);
  const projectId = project?.project_id ?? '';
  const [data, setData] = useState<WorkspaceData | null>(null);
  const [bookId, setBookId] = useState<string | null>(null);
  const [sceneId, setSceneId] = useState<string | null>(null);
  const [history, setHistory] = useState<CommitInfo[]>([]);
  const [historyLoading, setHistoryLoading] = useState(true);
  const [selected, setSelected] = useState<CommitInfo | null>(null);
  const [snapshotHtml, setSnapshotHtml] = useState<string | null>(null);
  const [snapshotLoading, setSnapshotLoading] = useState(false);
  const [currentHtml, setCurrentHtml] = useState('');
  const [compare, setCompare] = useState(false);
  const [restoreOpen, setRestoreOpen] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const [restoreError, setRestoreError] = useState<string | null>(null);
  const [repoSize, setRepoSize] = useState<number | null>(null);
  const request = useRef(0);
  // Counts selections, so a slow answer for an earlier entry never shows under a later one.
  const selection = useRef(0);

  // The manuscript, and the book and scene the author was last at.
  useEffect(() => {
    if (!projectId) return;
    let live = true;
    getWorkspaceData({ projectId }).then(
      (workspace) => {
        if (!live) return;
        setData(workspace);
        const focus = heldFocus();
        const books = [...workspace.books].sort(bySortOrder);
        const book = books.find((candidate) => candidate.id === focus.bookId) ?? books[0];
        if (!book) return;
        setBookId(book.id);
        const focused = workspace.scenes.find((scene) => scene.id === focus.sceneId);
        const chapterOfFocused = focused && workspace.chapters.find((chapter) => chapter.id === focused.chapter_id);
        const scene = chapterOfFocused?.book_id === book.id ? focused! : firstSceneOfBook(workspace, book.id);
        setSceneId(scene?.id ?? null);
      },
      (error) => console.error('Failed to load the manuscript:', error),
    );
    getGitRepoSize({ projectId }).then(
      (size) => live && setRepoSize(size),
      () => live && setRepoSize(null),
    );
    return () => {
      live = false;
    };
  }, [projectId]);

  const scenes = data?.scenes ?? [];
  const scene = scenes.find((candidate) => candidate.id === sceneId) ?? null;
  const chapters: Chapter[] = useMemo(
    () => (data?.chapters ?? []).filter((chapter) => chapter.book_id === bookId).sort(bySortOrder),
    [data, bookId],
  );
  const chapterId = scene?.chapter_id ?? null;
  const chapterScenes = useMemo(
    () => scenes.filter((candidate) => candidate.chapter_id === chapterId).sort(bySortOrder),
    [scenes, chapterId],
  );
  const manuscriptPath = scene?.manuscript_path ?? '';

  const clearSelection = () => {
    selection.current += 1;
    setSelected(null);
    setSnapshotHtml(null);
    setCompare(false);
  };

  // The selected scene's history, fetched again whenever its file changes.
  useEffect(() => {
    if (!projectId || !data) return;
    const ticket = ++request.current;
    if (!manuscriptPath) {
      setHistory([]);
      setHistoryLoading(false);
      return;
    }
    setHistoryLoading(true);
    getSceneHistory({ projectId, scenePath: manuscriptPath, maxCount: HISTORY_MAX_COUNT }).then(
      (entries) => {
        if (ticket !== request.current) return;
        setHistory(entries);
        setHistoryLoading(false);
      },
      () => ticket === request.current && setHistoryLoading(false),
    );
  }, [projectId, data, manuscriptPath]);

  const chooseBook = (id: string) => {
    if (!data) return;
    setBookId(id);
    setSceneId(firstSceneOfBook(data, id)?.id ?? null);
    clearSelection();
  };
  const chooseChapter = (id: string) => {
    const first = scenes.filter((candidate) => candidate.chapter_id === id).sort(bySortOrder)[0];
    setSceneId(first?.id ?? null);
    clearSelection();
  };
  const chooseScene = (id: string) => {
    setSceneId(id);
    clearSelection();
  };

  const selectEntry = (entry: CommitInfo) => {
    if (selected?.oid === entry.oid || !manuscriptPath) return;
    setSelected(entry);
    setCompare(false);
    setSnapshotLoading(true);
    setSnapshotHtml(null);
    const path = manuscriptPath;
    const ticket = ++selection.current;
    const showSnapshot = (html: string) => {
      if (ticket !== selection.current) return;
      setSnapshotHtml(html);
      setSnapshotLoading(false);
    };
    getFileAtCommit({ projectId, filePath: path, oid: entry.oid }).then(showSnapshot, () => showSnapshot(LOAD_FAILED_HTML));
    const showCurrent = (html: string) => ticket === selection.current && setCurrentHtml(html);
    readManuscript({ projectId, manuscriptPath: path }).then(showCurrent, () => showCurrent(''));
  };

  const restore = async () => {
    if (!selected || !scene) return;
    setRestoring(true);
    setRestoreError(null);
    try {
      // The current text is replaced only once it is kept in a snapshot.
      if (!(await createSnapshot(`Auto-snapshot: before restoring ${snapshotName(selected)}`))) {
        throw 'The current version could not be saved in a snapshot, so nothing was restored.';
      }
      await restoreFileFromCommit({ projectId, filePath: scene.manuscript_path, oid: selected.oid });
      await reconcileScenes({ projectId });
      const text = await readManuscript({ projectId, manuscriptPath: scene.manuscript_path });
      setCurrentHtml(text);
      setRestoring(false);
      setRestoreOpen(false);
      setFocus(bookId, scene.chapter_id, scene.id);
      setPage('editor');
    } catch (error) {
      console.error('Restore failed:', error);
      setRestoreError(`Restore failed: ${errorMessage(error)}`);
      setRestoring(false);
    }
  };

  if (!data || !bookId || !project) {
    return (
      <section className="history" aria-label="Version History">
        <header className="history__header">
          <h1 className="history__title">Version History</h1>
        </header>
        {data && !bookId ? (
          <p className="history__empty-text history__empty-text--page">This project has no book yet.</p>
        ) : (
          <Spinner text="Loading…" />
        )}
      </section>
    );
  }

  const books = [...data.books].sort(bySortOrder);
  const groups = groupByDay(history);
  const label = sceneLabel(scene, scenes);

  return (
    <section className="history" aria-label="Version History">
      <header className="history__header">
        <nav className="history__breadcrumb" aria-label="Scene">
          <select className="field__select history__picker" aria-label="Book" value={bookId} onChange={(e) => chooseBook(e.target.value)}>
            {books.map((book) => (
              <option key={book.id} value={book.id}>
                {book.name}
              </option>
            ))}
          </select>
          <span className="history__crumb-sep">/</span>
          <select
            className="field__select history__picker"
            aria-label="Chapter"
            value={chapterId ?? ''}
            onChange={(e) => chooseChapter(e.target.value)}
          >
            {chapterId === null && <option value="">No chapter</option>}
            {chapters.map((chapter) => (
              <option key={chapter.id} value={chapter.id}>
                {chapter.name}
              </option>
            ))}
          </select>
          <span className="history__crumb-sep">/</span>
          <select className="field__select history__picker" aria-label="Scene" value={sceneId ?? ''} onChange={(e) => chooseScene(e.target.value)}>
            {sceneId === null && <option value="">No scene</option>}
            {chapterScenes.map((candidate, index) => (
              <option key={candidate.id} value={candidate.id}>
                {`Scene ${index + 1}`}
              </option>
            ))}
          </select>
        </nav>
        <h1 className="history__title">Version History</h1>
      </header>
      <div className="history__body">
        <aside className="history__sidebar">
          <div className="history__sidebar-header">
            <span>Snapshots</span>
            <span className="history__count">{history.length}</span>
          </div>
          <div className="history__timeline">
            {historyLoading ? (
              <Spinner text="Loading history…" />
            ) : history.length === 0 ? (
              <div className="history__empty">
                <p className="history__empty-title">No snapshots yet.</p>
                <p className="history__empty-text">Snapshots are created automatically as you write, or manually from the File menu.</p>
              </div>
            ) : (
              groups.map((group, groupIndex) => (
                <div key={`${group.label}-${groupIndex}`} className="history__group">
                  <div className="history__group-label">{group.label}</div>
                  {group.entries.map((entry) => {
                    const classes = ['history__entry'];
                    if (isManualEntry(entry.message)) classes.push('history__entry--manual');
                    if (selected?.oid === entry.oid) classes.push('history__entry--active');
                    return (
                      <button key={entry.oid} className={classes.join(' ')} onClick={() => selectEntry(entry)}>
                        <span className="history__entry-icon" aria-hidden="true">
                          {messageIcon(entry.message)}
                        </span>
                        <span className="history__entry-body">
                          <span className="history__entry-message">{entryLabel(entry, history)}</span>
                          <span className="history__entry-time">{`${localTime(entry.timestamp)} · ${ageText(entry.timestamp)}`}</span>
                        </span>
                      </button>
                    );
                  })}
                </div>
              ))
            )}
          </div>
          {repoSize !== null && <div className="history__footer">{`History size: ${historySize(repoSize)}`}</div>}
        </aside>
        <div className="history__preview">
          {!selected ? (
            <div className="history__placeholder">
              <Icon name="icon-clock" size={32} />
              <p>Select a snapshot from the timeline to preview it.</p>
            </div>
          ) : snapshotLoading || snapshotHtml === null ? (
            <Spinner text="Loading…" />
          ) : (
            <>
              <div className="history__toolbar">
                <div className="history__tabs" role="tablist">
                  <button role="tab" aria-selected={!compare} className={`history__tab${compare ? '' : ' history__tab--active'}`} onClick={() => setCompare(false)}>
                    Preview
                  </button>
                  <button role="tab" aria-selected={compare} className={`history__tab${compare ? ' history__tab--active' : ''}`} onClick={() => setCompare(true)}>
                    Compare with current
                  </button>
                </div>
                <button
                  className="btn btn--primary"
                  onClick={() => {
                    setRestoreError(null);
                    setRestoreOpen(true);
                  }}
                >
                  Restore this version
                </button>
              </div>
              <div className="history__content">
                {compare ? (
                  <DiffView oldHtml={snapshotHtml} newHtml={currentHtml} />
                ) : (
                  <div
                    className="history__prose"
                    // A link in old prose must not take the window away from the application.
                    onClick={(event) => (event.target as Element).closest('a') && event.preventDefault()}
                    dangerouslySetInnerHTML={{ __html: sanitizeSceneHtml(snapshotHtml) }}
                  />
                )}
              </div>
            </>
          )}
        </div>
      </div>
      <Dialog.Root open={restoreOpen} onOpenChange={(next) => !next && !restoring && setRestoreOpen(false)}>
        <Dialog.Portal>
          <Dialog.Overlay className="modal-overlay" />
          <Dialog.Content className="modal history__restore" aria-label="Restore snapshot" aria-labelledby={undefined} aria-describedby="history-restore-text">
            <Dialog.Title className="modal__title">Restore this version?</Dialog.Title>
            <p id="history-restore-text" className="history__restore-text">
              {`This will replace the current content of ${label} with the snapshot from ${selected ? ageText(selected.timestamp) : ''}. A snapshot of the current version will be saved automatically before restoring.`}
            </p>
            {restoreError && (
              <p className="history__restore-error" role="alert">
                {restoreError}
              </p>
            )}
            <div className="modal__actions">
              <button className="btn" disabled={restoring} onClick={() => setRestoreOpen(false)}>
                Cancel
              </button>
              <button className="btn btn--primary" disabled={restoring} onClick={() => void restore()}>
                {restoring ? 'Restoring…' : 'Restore'}
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </section>
  );
}
