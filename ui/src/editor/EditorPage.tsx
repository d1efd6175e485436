// The Editor page: one chapter of one book as a single document, saved scene by scene.
// Longer than most: the live editor, its keys and the save rhythm's triggers work on the same document.
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { EditorContent } from '@tiptap/react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { hasWaitingCalls, registerCommand, runKeyCommand, withChord } from '../base/commands';
import { heldFocus } from '../base/focusStore';
import { flushIndexQueue } from '../model/indexQueue';
import { useProjectStore } from '../model/projectStore';
import { AiHighlight, highlightRange } from './aiHighlight';
import { BreadcrumbPart } from './Breadcrumb';
import { breadcrumbPageLabel } from '../model/chapterDocument';
import { DiffReview } from './DiffReview';
import { countProseWords } from '../base/wordCount';
import { afterPaint, whenIdle } from '../base/idle';
import { chapterWords } from './chapterWords';
import { inDiffMode, useDiffStore } from '../model/diffStore';
import { EditorIcon } from '../base/EditorIcon';
import {
  attachEditor,
  cancelSaveTimers,
  chapterScenes,
  isFrontMatter,
  OPEN_IN_EDITOR,
  useEditorStore,
  type EditorTarget,
} from '../model/editorStore';
import { CORE_EXTENSIONS, chapterExtensions, sceneRangeAt } from './extensions';
import { FindBar } from './FindBar';
import { FocusMode, setFocusMode } from './focusMode';
import { moveResult, SearchReplace } from './searchReplace';
import { SceneContextPanel } from './SceneContextPanel';
import { SelectionBubble } from './SelectionBubble';
import { useIdleEditorState } from './idleEditorState';
import { LeaveQuestion, RefusedSaveBanner } from './RefusedSave';
import { showChapter } from './showChapter';
import { isLockedStatus, type Chapter, type Scene } from '../model/manuscript';
import './editor.css';
import { cancelArchiveSave, heldProjectId, registerBeforeSave, scheduleArchiveSave } from '../model/projectActions';
import { appendScene, askBeforeLeaving, clearEditorError, editorCursorIntent, editorHasDirtyEdits, editorPendingSearch, editorSaveError, goToScene, heldEditor, markEditorDirty, openBook, openDefaultBook, openEditorTarget, openScene, saveEditor, setActiveScene, splitAtSelection, switchBook, switchChapter } from '../model/editorActions';
import { clearPendingNav, forceSetPage, pendingNavTarget, setDirtyGuard, setPage, shownPage } from '../base/navigation';

/** Time between two live word counts while typing goes on; a count then waits for idle time, this long at most. */
const WORD_COUNT_DELAY_MS = 300;
const WORD_COUNT_IDLE_MS = 200;
/** Longest wait for idle time before the scene holding the cursor is looked up. */
const ACTIVE_SCENE_IDLE_MS = 150;
/** The wait before the spelling is checked again in a page that paints no frames. */
const SPELLING_RECHECK_HIDDEN_MS = 100;

export const countWords = countProseWords;

function chapterLabel(chapter: Chapter, chapters: Chapter[]): string {
  if (isFrontMatter(chapter)) return chapter.name || 'Book Pages';
  const number = chapters.filter((c) => !isFrontMatter(c)).findIndex((c) => c.id === chapter.id) + 1;
  return chapter.name && chapter.name !== `Chapter ${number}` ? `Chapter ${number}: ${chapter.name}` : `Chapter ${number}`;
}

const cut = (text: string, length: number) => (text.length > length ? `${text.slice(0, length)}…` : text);

function sceneEntryLabel(scene: Scene, index: number, frontMatter: boolean): string {
  if (frontMatter) {
    const label = breadcrumbPageLabel(scene.scene_type);
    return scene.synopsis ? `${label}: ${cut(scene.synopsis, 30)}` : label;
  }
  return scene.synopsis ? `S${index + 1}: ${cut(scene.synopsis, 40)}` : `Scene ${index + 1}`;
}

/** Positions of the scene breaks in the document, in order. */
function breakPositions(editor: Editor): Array<{ sceneId: string; pos: number; end: number }> {
  const breaks: Array<{ sceneId: string; pos: number; end: number }> = [];
  editor.state.doc.forEach((node, offset) => {
    if (node.type.name === 'sceneBreak') breaks.push({ sceneId: String(node.attrs.sceneId), pos: offset, end: offset + node.nodeSize });
  });
  return breaks;
}

function scrollToScene(editor: Editor, sceneId: string) {
  const breaks = breakPositions(editor);
  const found = breaks.find((b) => b.sceneId === sceneId);
  const target = found ? found.end : 1;
  const $pos = editor.state.doc.resolve(Math.min(target, editor.state.doc.content.size));
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.near($pos)));
  editor.commands.focus();
  setActiveScene(sceneId);
  const surface = editor.view.dom.closest('.editor__surface') as HTMLElement | null;
  if (!surface) return;
  if (!found || breaks[0]?.sceneId === sceneId) {
    surface.scrollTo({ top: 0, behavior: 'smooth' });
    return;
  }
  const element = editor.view.nodeDOM(found.pos) as HTMLElement | null;
  if (element?.getBoundingClientRect) {
    const top = element.getBoundingClientRect().top - surface.getBoundingClientRect().top + surface.scrollTop - 24;
    surface.scrollTo({ top, behavior: 'smooth' });
  }
}

/** The words of one scene of the shown chapter, counted as the live count counts them. */
function sceneWords(editor: Editor, sceneId: string): number {
  const breaks = breakPositions(editor);
  const at = breaks.findIndex((b) => b.sceneId === sceneId);
  const next = breaks[at + 1];
  const to = next ? next.pos : editor.state.doc.content.size;
  return countWords(editor.state.doc.textBetween(at < 0 ? 0 : breaks[at].end, to, ' ', ' '));
}

function trackActiveScene(editor: Editor) {
  const state = heldEditor();
  const scenes = chapterScenes(state, state.activeChapterId);
  if (scenes.length === 0) return;
  const cursor = editor.state.selection.from;
  let active = scenes[0].id;
  for (const b of breakPositions(editor)) if (b.pos < cursor) active = b.sceneId;
  setActiveScene(active);
}

/** The chapter's editor, empty. */
function makeChapterEditor(editable: boolean): Editor {
  return new Editor({
    extensions: chapterExtensions([SearchReplace, FocusMode, AiHighlight]),
    enableCoreExtensions: CORE_EXTENSIONS,
    content: '<p></p>',
    editable,
    editorProps: { attributes: { spellcheck: 'true', class: 'editor__prose', role: 'textbox', 'aria-multiline': 'true', 'aria-label': 'Chapter text' } },
    onUpdate: () => markEditorDirty(),
  });
}

// An empty editor made ahead for the next chapter view to take: while a chapter loads, and in idle time once this
// page's module has arrived (the shell fetches it ahead while a project opens). It holds nothing of a project.
let spare: Editor | null = null;

/** Makes the editor the next chapter view takes, unless one is waiting. */
export function prepareChapterEditor(): void {
  spare ??= makeChapterEditor(true);
}

/** The editor made ahead, or a new one. */
function takeChapterEditor(editable: boolean): Editor {
  const editor = spare ?? makeChapterEditor(editable);
  spare = null;
  return editor;
}

export function EditorPage() {
  const project = useProjectStore((s) => s.activeProject);
  const { isLoading, error, bookId } = useEditorStore(useShallow((s) => ({ isLoading: s.isLoading, error: s.error, bookId: s.bookId })));
  // A target asked for before the page was shown waits in the registry: the page shows loading, not the held chapter.
  const [targetWaiting, setTargetWaiting] = useState(() => hasWaitingCalls(OPEN_IN_EDITOR));
  const firstShow = useRef(true);
  const waiting = !!project && !error && (isLoading || targetWaiting || !bookId);

  // Another view's scene or book opens here; registered before the first paint, so a waiting target runs at once.
  useLayoutEffect(
    () =>
      registerCommand(OPEN_IN_EDITOR, (target: EditorTarget) => {
        const projectId = heldProjectId();
        firstShow.current = false;
        setTargetWaiting(false);
        if (projectId) void openEditorTarget(projectId, target);
      }),
    [],
  );

  // Which book opens when the page is shown the first time without a target.
  useEffect(() => {
    if (!project || isLoading || !firstShow.current) return;
    firstShow.current = false;
    const held = heldEditor();
    const projectId = project.project_id;
    const focus = heldFocus();
    if (focus.sceneId) void openScene(projectId, focus.sceneId);
    else if (focus.bookId) void openBook(projectId, focus.bookId);
    else if (held.bookId && held.projectId === projectId) void openBook(projectId, held.bookId, { preserveScene: true });
    else void openDefaultBook(projectId);
  }, [project, isLoading]);

  // The editor is made while the page waits for the book's outline and files, once the loading state is painted
  // (the load's calls are on their way by then).
  useEffect(() => {
    if (!waiting) return undefined;
    return afterPaint(prepareChapterEditor, 0);
  }, [waiting]);

  // The page's save runs before every explicit save and before closing; leaving the page saves first.
  useEffect(() => {
    registerBeforeSave(async () => {
      if (!(await saveEditor())) throw new Error(editorSaveError() ?? 'Not saved');
    });
    setDirtyGuard(() => {
      if (!editorHasDirtyEdits() && !heldEditor().isSaving) return false;
      void saveEditor().then((saved) => {
        const target = pendingNavTarget();
        if (saved && target) return forceSetPage(target);
        clearPendingNav();
        // A failed save asks what to do with the text, then the page changes.
        if (target) askBeforeLeaving(() => forceSetPage(target));
      });
      return true;
    });
    return () => {
      registerBeforeSave(null);
      setDirtyGuard(null);
      cancelArchiveSave();
      cancelSaveTimers();
      const unsaved = editorHasDirtyEdits();
      void saveEditor();
      // Back to the Workspace, or closing with unsaved edits: sent without waiting for that save, whose
      // scenes are queued again for the next flush.
      if (unsaved || shownPage() === 'workspace') void flushIndexQueue();
    };
  }, []);

  if (!project) {
    return (
      <div className="editor editor--empty">
        <p>No project is open.</p>
        <button type="button" className="btn btn--primary" onClick={() => setPage('welcome')}>
          Open a Project
        </button>
      </div>
    );
  }
  if (error) {
    return (
      <div className="editor editor--error" role="alert">
        <p className="editor__error-title">Something went wrong loading the editor.</p>
        <p className="editor__error-text">{error}</p>
        <div className="editor__error-actions">
          <button
            type="button"
            className="btn btn--primary"
            onClick={() => {
              clearEditorError();
              void openDefaultBook(project.project_id);
            }}
          >
            Retry
          </button>
          <button type="button" className="btn" onClick={() => setPage('workspace')}>
            Back to Workspace
          </button>
        </div>
      </div>
    );
  }
  if (isLoading || targetWaiting || !bookId) {
    return (
      <div className="editor editor--loading" role="status">
        <span className="editor__spinner" aria-hidden="true" />
        Loading manuscript...
      </div>
    );
  }
  return <ChapterEditor />;
}

function SaveStatus() {
  const { isSaving, hasDirtyEdits, saveError, refusedSceneIds } = useEditorStore(
    useShallow((s) => ({ isSaving: s.isSaving, hasDirtyEdits: s.hasDirtyEdits, saveError: s.saveError, refusedSceneIds: s.refusedSceneIds })),
  );
  const diff = useDiffStore((s) => s.active);
  if (diff) return <span className="editor__status-diff" />;
  if (saveError) {
    return (
      <span className="editor__status-failed" role="alert">
        Not saved: {saveError}
        {refusedSceneIds.length === 0 && (
          <button
            type="button"
            className="editor__status-retry"
            onClick={async () => {
              if (await saveEditor()) scheduleArchiveSave();
            }}
          >
            Retry
          </button>
        )}
      </span>
    );
  }
  if (isSaving) return <span className="editor__status-saving">Saving...</span>;
  if (hasDirtyEdits) return <span className="editor__status-dirty">Unsaved changes</span>;
  return <span className="editor__status-clean">Saved</span>;
}

function ChapterEditor() {
  // What the frame shows; the save's state is SaveStatus's own, so a save never renders the frame again.
  const { book, books, chapters, scenes: allScenes, activeChapterId, activeSceneId, showRequest, refreshedSceneId, bookProgress } = useEditorStore(
    useShallow((s) => ({
      book: s.book,
      books: s.books,
      chapters: s.chapters,
      scenes: s.scenes,
      activeChapterId: s.activeChapterId,
      activeSceneId: s.activeSceneId,
      showRequest: s.showRequest,
      refreshedSceneId: s.refreshedSceneId,
      bookProgress: s.bookProgress,
    })),
  );
  const diffActive = useDiffStore((s) => s.active);
  const locked = isLockedStatus(book?.status);
  const [findOpen, setFindOpen] = useState(false);
  const [focusOn, setFocusOn] = useState(false);
  const [ready, setReady] = useState(false);
  const findField = useRef<HTMLInputElement>(null);
  const searchQuery = useRef<string | undefined>(undefined);

  const scenes = useMemo(() => chapterScenes({ scenes: allScenes }, activeChapterId), [allScenes, activeChapterId]);
  const chapter = chapters.find((c) => c.id === activeChapterId);
  const sceneKey = scenes.map((s) => `${s.id}:${s.scene_type}`).join(',');

  const [editor] = useState(() => takeChapterEditor(!locked));

  // Destroyed after the other effects' clean-ups, which may still read its document (the last words of an unsaved
  // chapter); kept when the effects run again at once.
  const destroying = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => {
    clearTimeout(destroying.current);
    return () => {
      destroying.current = setTimeout(() => editor.destroy(), 0);
    };
  }, [editor]);

  // The scene holding the cursor is looked up when the browser is idle, once for a burst of keys.
  useEffect(() => {
    let tracking: (() => void) | null = null;
    const onSelection = () => {
      tracking ??= whenIdle(() => {
        tracking = null;
        if (!editor.isDestroyed) trackActiveScene(editor);
      }, ACTIVE_SCENE_IDLE_MS);
    };
    editor.on('selectionUpdate', onSelection);
    return () => {
      editor.off('selectionUpdate', onSelection);
      tracking?.();
    };
  }, [editor]);

  useEffect(() => {
    attachEditor(editor);
    return () => attachEditor(null);
  }, [editor]);

  useEffect(() => {
    editor?.setEditable(!locked && !diffActive, false);
  }, [editor, locked, diffActive]);

  useEffect(() => {
    const timer = setTimeout(() => setReady(true), 50);
    return () => clearTimeout(timer);
  }, []);

  // Showing the chapter: assembled from the held texts and put into the editor without counting as an edit.
  useEffect(() => {
    if (!editor) return;
    const keepAt = editor.state.selection.from;
    const scrollTop = (editor.view.dom.closest('.editor__surface') as HTMLElement | null)?.scrollTop ?? 0;
    const intent = editorCursorIntent();
    // From the start or at a scene, the chapter goes in slices from the top; kept or last, all at once.
    if (!showChapter(editor, { upTo: intent.kind === 'scene' ? intent.sceneId : intent.kind === 'start' ? undefined : 'all' })) return;
    if (intent.kind === 'keep') {
      const at = Math.min(keepAt, editor.state.doc.content.size);
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.near(editor.state.doc.resolve(at))));
      const surface = editor.view.dom.closest('.editor__surface') as HTMLElement | null;
      if (surface) surface.scrollTop = scrollTop;
    } else if (intent.kind === 'last') {
      scrollToScene(editor, scenes[scenes.length - 1].id);
    } else if (intent.kind === 'scene') {
      const sceneId = intent.sceneId;
      setTimeout(() => scrollToScene(editor, sceneId), 50);
    } else {
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.atStart(editor.state.doc)));
      (editor.view.dom.closest('.editor__surface') as HTMLElement | null)?.scrollTo({ top: 0 });
    }
    useEditorStore.setState({ cursorIntent: { kind: 'start' } });
    // The web view checks the spelling of the new text again, once the chapter is painted.
    const prose = editor.view.dom;
    return afterPaint(() => {
      prose.setAttribute('spellcheck', 'false');
      prose.setAttribute('spellcheck', 'true');
    }, SPELLING_RECHECK_HIDDEN_MS);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, activeChapterId, sceneKey, showRequest]);

  // A scene the assistant changed is highlighted for a moment.
  useEffect(() => {
    if (!editor || !refreshedSceneId) return;
    useEditorStore.setState({ refreshedSceneId: null });
    const found = breakPositions(editor).find((b) => b.sceneId === refreshedSceneId);
    const inChapter = scenes.some((s) => s.id === refreshedSceneId);
    if (!inChapter) return;
    const range = found ? sceneRangeAt(editor.state.doc, found.end + 1) : { from: 0, to: editor.state.doc.content.size };
    if (range.to > range.from) highlightRange(editor, range.from, range.to);
  }, [editor, refreshedSceneId, scenes]);

  useEffect(() => {
    if (editor) setFocusMode(editor, focusOn);
  }, [editor, focusOn]);

  const openFind = () => {
    if (findOpen) {
      findField.current?.focus();
      findField.current?.select();
    } else setFindOpen(true);
  };

  // A manuscript hit of the workspace search opens the find bar with its text.
  useEffect(() => {
    const query = editorPendingSearch();
    if (query) {
      useEditorStore.setState({ pendingSearch: null });
      searchQuery.current = query;
      setFindOpen(true);
    }
  }, []);

  useEffect(() => {
    const stops = [
      registerCommand('editor.appendScene', () => void appendScene()),
      registerCommand('editor.splitAtCursor', () => void splitAtSelection()),
      registerCommand('editor.find', openFind),
      registerCommand('editor.toggleFocusMode', () => setFocusOn((on) => !on)),
      registerCommand('editor.nextResult', () => editor && moveResult(editor, 1), () => !!editor),
      registerCommand('editor.previousResult', () => editor && moveResult(editor, -1), () => !!editor),
      registerCommand('editor.leaveFocusMode', () => setFocusOn(false), () => focusOn),
      registerCommand(
        'editor.pastePlainText',
        () => void navigator.clipboard.readText().then((text) => editor?.chain().focus().insertContent({ type: 'text', text }).run()),
        () => !!editor?.isFocused,
      ),
    ];
    // The review of an AI rewrite has keys of its own.
    const onKey = (event: KeyboardEvent) => void (inDiffMode() || runKeyCommand('editor', event));
    window.addEventListener('keydown', onKey);
    return () => {
      for (const stop of stops) stop();
      window.removeEventListener('keydown', onKey);
    };
  });

  if (!editor || !book || !chapter) return null;

  const chapterIndex = chapters.filter((c) => !isFrontMatter(c)).findIndex((c) => c.id === chapter.id) + 1;
  const activeIndex = scenes.findIndex((s) => s.id === activeSceneId);
  // The active scene's stored count; the chapter's when no scene holds the cursor.
  const storedWords = activeIndex < 0 ? scenes.reduce((sum, s) => sum + (s.word_count || 0), 0) : scenes[activeIndex].word_count || 0;
  const front = isFrontMatter(chapter);

  return (
    <div className="editor-layout">
      {!focusOn && <SceneContextPanel />}
      <div className={`editor${focusOn ? ' editor--focus' : ''}`}>
      <header className="editor__header">
        <nav className="editor__breadcrumb" aria-label="Breadcrumb">
          <BreadcrumbPart
            part="book"
            current={book.id}
            label={book.name || 'Untitled Book'}
            entries={books.map((b) => ({ id: b.id, label: b.name || 'Untitled Book' }))}
            onChoose={(id) => void switchBook(id)}
          />
          <span className="editor__breadcrumb-sep">›</span>
          <BreadcrumbPart
            part="chapter"
            current={chapter.id}
            label={chapterLabel(chapter, chapters)}
            entries={chapters.map((c) => ({ id: c.id, label: chapterLabel(c, chapters) }))}
            onChoose={(id) => void switchChapter(id)}
          />
          <span className="editor__breadcrumb-sep">›</span>
          <BreadcrumbPart
            part="scene"
            current={activeSceneId}
            label={
              activeIndex < 0 ? '–' : front ? breadcrumbPageLabel(scenes[activeIndex].scene_type) : `Scene ${activeIndex + 1}`
            }
            entries={scenes.map((s, index) => ({ id: s.id, label: sceneEntryLabel(s, index, front) }))}
            onChoose={(id) => void goToScene(id)}
          />
        </nav>
        <div className="editor__status">
          <SaveStatus />
        </div>
      </header>
      <RefusedSaveBanner />
      <LeaveQuestion />
      {locked && (
        <div className="editor__lock-banner" role="note">
          <EditorIcon name="icon-lock" />
          {`This book is locked (${book.status}). Change the status in the sidebar to edit.`}
        </div>
      )}
      {!diffActive && <Toolbar editor={editor} locked={locked} focusOn={focusOn} onFind={openFind} onFocus={() => setFocusOn((on) => !on)} />}
      {!diffActive && findOpen && (
        <FindBar editor={editor} fieldRef={findField} initialTerm={searchQuery.current} onClose={() => setFindOpen(false)} />
      )}
      <div className="editor__surface">
        <div className={`editor__manuscript${ready ? ' editor__manuscript--ready' : ''}`}>
          <div className="editor-break editor-break--chapter">
            {front ? (
              <span className="editor-break__chapter-number">Book Pages</span>
            ) : (
              <>
                <span className="editor-break__chapter-number">Chapter {chapterIndex}</span>
                {chapter.name && <span className="editor-break__chapter-name">{chapter.name}</span>}
              </>
            )}
          </div>
          <div className={diffActive ? 'editor__hidden' : undefined}>
            <EditorContent editor={editor} className="editor__document" />
          </div>
          {diffActive && <DiffReview />}
        </div>
      </div>
      <SelectionBubble editor={editor} enabled={!locked && !diffActive} />
      <footer className="editor-status-bar">
        <EditorIcon name="icon-clapper" size={14} />
        <span>{`Scene ${activeIndex < 0 ? '–' : activeIndex + 1} of ${scenes.length}`}</span>
        <WordCount
          key={`${activeChapterId}|${sceneKey}|${showRequest}`}
          editor={editor}
          sceneId={activeIndex < 0 ? null : activeSceneId}
          stored={storedWords}
        />
        {bookProgress && (
          <span className="editor-status-bar__loading" role="status">
            {`Loading scenes ${bookProgress.read.toLocaleString()} of ${bookProgress.total.toLocaleString()}…`}
          </span>
        )}
      </footer>
      </div>
    </div>
  );
}

/**
 * The active scene's words (the chapter's when no scene is active): the stored count until the author types,
 * then the live count, at most every WORD_COUNT_DELAY_MS while typing goes on (never held back by it), in idle
 * time. Shown again, it starts over.
 */
function WordCount({ editor, sceneId, stored }: { editor: Editor; sceneId: string | null; stored: number }) {
  const [words, setWords] = useState<{ sceneId: string | null; words: number } | null>(null);
  const edited = useRef(false);
  // Counts the scene active when it runs, in the editor shown then.
  const count = useRef(() => {});
  count.current = () => {
    if (!editor.isDestroyed) setWords({ sceneId, words: sceneId ? sceneWords(editor, sceneId) : chapterWords(editor.state.doc) });
  };
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let cancelIdle: (() => void) | null = null;
    const onUpdate = () => {
      edited.current = true;
      if (timer || cancelIdle) return;
      timer = setTimeout(() => {
        timer = null;
        cancelIdle = whenIdle(() => {
          cancelIdle = null;
          count.current();
        }, WORD_COUNT_IDLE_MS);
      }, WORD_COUNT_DELAY_MS);
    };
    editor.on('update', onUpdate);
    return () => {
      editor.off('update', onUpdate);
      if (timer) clearTimeout(timer);
      cancelIdle?.();
    };
  }, [editor]);
  // Moving to another scene of an edited chapter counts it from the text, which may be ahead of its stored count.
  useEffect(() => {
    if (edited.current) count.current();
  }, [sceneId]);
  const total = words && words.sceneId === sceneId ? words.words : stored;
  return (
    <>
      <span className="editor-status-bar__words">{`${total.toLocaleString()} words · `}</span>
      <EditorIcon name="icon-doc-text" size={14} />
      <span>{total === 0 ? '0' : `~${Math.ceil(total / 250)}`}</span>
    </>
  );
}

interface ToolbarProps {
  editor: Editor;
  locked: boolean;
  focusOn: boolean;
  onFind(): void;
  onFocus(): void;
}

function Toolbar({ editor, locked, focusOn, onFind, onFocus }: ToolbarProps) {
  const state = useIdleEditorState(editor, (e) => ({
    canUndo: e.can().undo(),
    canRedo: e.can().redo(),
    bold: e.isActive('bold'),
    italic: e.isActive('italic'),
    underline: e.isActive('underline'),
    level: ([1, 2, 3] as const).find((level) => e.isActive('heading', { level })) ?? 0,
    align: (['center', 'right', 'justify'] as const).find((a) => e.isActive({ textAlign: a })) ?? 'left',
    bullet: e.isActive('bulletList'),
    ordered: e.isActive('orderedList'),
    quote: e.isActive('blockquote'),
  }));
  const [menu, setMenu] = useState<'block' | 'align' | 'scene' | null>(null);
  if (!state) return null;
  const run = () => editor.chain().focus();
  const btn = (label: ReactNode, title: string, action: () => void, opts: { active?: boolean; disabled?: boolean } = {}) => (
    <button
      type="button"
      className={`editor-toolbar__btn${opts.active ? ' editor-toolbar__btn--active' : ''}`}
      title={title}
      aria-pressed={opts.active}
      disabled={opts.disabled}
      onMouseDown={(event) => event.preventDefault()}
      onClick={action}
    >
      <span aria-hidden="true">{label}</span>
    </button>
  );
  const choose = (action: () => void) => () => {
    setMenu(null);
    action();
  };
  return (
    <div className="editor-toolbar" role="toolbar" aria-label="Formatting">
      {btn('↩', withChord('Undo', 'edit.undo'), () => run().undo().run(), { disabled: locked || !state.canUndo })}
      {btn('↪', withChord('Redo', 'edit.redo'), () => run().redo().run(), { disabled: locked || !state.canRedo })}
      <span className="editor-toolbar__sep" />
      {btn(<b>B</b>, withChord('Bold', 'editor.bold'), () => run().toggleBold().run(), { active: state.bold, disabled: locked })}
      {btn(<i>I</i>, withChord('Italic', 'editor.italic'), () => run().toggleItalic().run(), { active: state.italic, disabled: locked })}
      {btn(<u>U</u>, withChord('Underline', 'editor.underline'), () => run().toggleUnderline().run(), { active: state.underline, disabled: locked })}
      <span className="editor-toolbar__sep" />
      <span className="editor-toolbar__menu">
        {btn(state.level ? `H${state.level}` : <EditorIcon name="icon-paragraph" />, 'Block type', () => setMenu(menu === 'block' ? null : 'block'), { disabled: locked })}
        {menu === 'block' && (
          <div className="editor-toolbar__dropdown" role="menu">
            <button type="button" role="menuitem" onClick={choose(() => run().setParagraph().run())}>Paragraph</button>
            {([1, 2, 3] as const).map((level) => (
              <button key={level} type="button" role="menuitem" onClick={choose(() => run().setHeading({ level }).run())}>
                Heading {level}
              </button>
            ))}
          </div>
        )}
      </span>
      <span className="editor-toolbar__menu">
        {btn(<EditorIcon name={`icon-align-${state.align}`} />, 'Text alignment', () => setMenu(menu === 'align' ? null : 'align'), { disabled: locked })}
        {menu === 'align' && (
          <div className="editor-toolbar__dropdown" role="menu">
            {(
              [
                ['left', 'Align Left'],
                ['center', 'Align Center'],
                ['right', 'Align Right'],
                ['justify', 'Justify'],
              ] as const
            ).map(([value, label]) => (
              <button key={value} type="button" role="menuitem" onClick={choose(() => run().setTextAlign(value).run())}>
                {label}
              </button>
            ))}
          </div>
        )}
      </span>
      {btn('•', 'Bullet list', () => run().toggleBulletList().run(), { active: state.bullet, disabled: locked })}
      {btn('1.', 'Ordered list', () => run().toggleOrderedList().run(), { active: state.ordered, disabled: locked })}
      {btn('❝', 'Block quote', () => run().toggleBlockquote().run(), { active: state.quote, disabled: locked })}
      <span className="editor-toolbar__sep" />
      {btn(<EditorIcon name="icon-search" />, withChord('Find & Replace', 'editor.find'), onFind)}
      <span className="editor-toolbar__menu">
        {btn(
          <>
            <EditorIcon name="icon-clapper" /> Scene
          </>,
          'Scene actions',
          () => setMenu(menu === 'scene' ? null : 'scene'),
          { disabled: locked },
        )}
        {menu === 'scene' && (
          <div className="editor-toolbar__dropdown" role="menu">
            <button type="button" role="menuitem" onClick={choose(() => void appendScene())}>
              {withChord('Append Scene', 'editor.appendScene')}
            </button>
            <button type="button" role="menuitem" onClick={choose(() => void splitAtSelection())}>
              {withChord('Split at Cursor', 'editor.splitAtCursor')}
            </button>
          </div>
        )}
      </span>
      {btn(<EditorIcon name="icon-eye" />, withChord('Focus mode', 'editor.toggleFocusMode'), onFocus, { active: focusOn })}
    </div>
  );
}

