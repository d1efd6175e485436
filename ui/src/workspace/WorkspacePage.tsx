// The Workspace page: the book as a board or an outline, its toolbar and keys, the timeline strip and the sidebar.
import { useEffect, useRef } from 'react';
import { loadMissingLists } from '../model/storyBibleStore';
import { ensureTimeline, selectTimelineItem } from '../model/timelineActions';
import { registerCommand, runKeyCommand } from '../base/commands';
import { ContextMenu } from '../base/ContextMenu';
import { heldFocus, setFocus, useFocusStore } from '../base/focusStore';
import { Icon } from '../base/Icon';
import { useNavigationStore } from '../base/navigationStore';
import { useProjectStore } from '../model/projectStore';
import { BoardView, BookTabs } from './BoardView';
import { isLocked, scenesOf } from '../model/workspaceData';
import { OverviewView } from './OverviewView';
import { OutlinePreviewBar } from './PreviewBoard';
import { TimelinePanel, TimelineResizeHandle } from './TimelinePanel';
import { arrowTarget, duplicateItem, itemLocked, markSelectedClean, requestDelete } from './workspaceActions';
import { WorkspaceDialogs } from './WorkspaceDialogs';
import { WorkspaceSearch } from './WorkspaceSearch';
import { WorkspaceSidebar } from './WorkspaceSidebar';
import { useWorkspaceStore, type Selection } from '../model/workspaceStore';
import { clearWorkspaceError, heldOutlinePreview, heldSelection, heldTree, loadWorkspace, outlinePreviewActive, selectItem, setOutlinePreview } from '../model/workspaceTree';
import { useWorkspaceUi } from './workspaceUi';
import './workspace.css';
import { setDirtyGuard, setSidebarOpen } from '../base/navigation';

const isTyping = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

/** Tells the focus store what is selected: a book alone, a chapter with its first scene, a scene with both. */
function tellFocus(selection: Selection) {
  const state = heldTree();
  if (selection.type === 'book') setFocus(selection.id, null, null);
  else if (selection.type === 'chapter') {
    const chapter = state.chapters.find((c) => c.id === selection.id);
    if (chapter) setFocus(chapter.book_id, chapter.id, scenesOf(state, chapter.id)[0]?.id ?? null);
  } else {
    const scene = state.scenes.find((s) => s.id === selection.id);
    const chapter = state.chapters.find((c) => c.id === scene?.chapter_id);
    if (scene && chapter) setFocus(chapter.book_id, chapter.id, scene.id);
  }
}

function Toolbar() {
  const { viewMode, boardCardsExpanded: expanded, zoom, collapsedChapters, timelineVisible } = useWorkspaceUi();
  const ui = useWorkspaceUi.getState();
  return (
    <div className="block-grid-zoom" role="toolbar" aria-label="Workspace">
      <div className="view-toggle" role="group" aria-label="View">
        <button type="button" className={`view-toggle__btn${viewMode === 'board' ? ' view-toggle__btn--active' : ''}`} title="Board View" aria-pressed={viewMode === 'board'} onClick={() => ui.setViewMode('board')}>
          <Icon name="icon-random" size={14} />
          Board
        </button>
        <button type="button" className={`view-toggle__btn${viewMode === 'grid' ? ' view-toggle__btn--active' : ''}`} title="Outline View" aria-pressed={viewMode === 'grid'} onClick={() => ui.setViewMode('grid')}>
          <Icon name="icon-rows" size={14} />
          Outline
        </button>
      </div>
      {viewMode === 'board' && (
        <>
          <div className="block-grid-zoom__zoom" role="group" aria-label="Zoom">
            <button type="button" className="block-grid-zoom__btn" aria-label="Zoom out" onClick={() => ui.zoomBy(-1)}>
              −
            </button>
            <span className="block-grid-zoom__value">{`${Math.round(zoom * 100)}%`}</span>
            <button type="button" className="block-grid-zoom__btn" aria-label="Zoom in" onClick={() => ui.zoomBy(1)}>
              +
            </button>
            <button type="button" className="block-grid-zoom__btn" aria-label="1:1 Reset zoom" title="Reset zoom" onClick={() => ui.resetZoom()}>
              1:1
            </button>
          </div>
          <button type="button" className="block-grid-zoom__btn block-grid-zoom__btn--text" title={expanded ? 'Compact cards' : 'Expand cards'} onClick={() => ui.setBoardCardsExpanded(!expanded)}>
            {expanded ? 'Collapse All' : 'Expand All'}
          </button>
        </>
      )}
      {collapsedChapters.length > 0 && (
        <button type="button" className="block-grid-zoom__btn block-grid-zoom__btn--text" title="Expand all chapters" onClick={() => ui.setCollapsedChapters([])}>
          Expand all chapters
        </button>
      )}
      <span className="block-grid-zoom__spacer" />
      <WorkspaceSearch />
      <button
        type="button"
        className={`block-grid-zoom__btn workspace__panel-toggle${timelineVisible ? ' workspace__panel-toggle--on' : ''}`}
        title={timelineVisible ? 'Hide timeline panel' : 'Show timeline panel'}
        aria-label={timelineVisible ? 'Hide timeline panel' : 'Show timeline panel'}
        onClick={() => ui.setTimelineVisible(!timelineVisible)}
      >
        <Icon name="icon-time" size={15} />
      </button>
    </div>
  );
}

export function WorkspacePage() {
  const project = useProjectStore((s) => s.activeProject);
  const { books, isLoading, error, selection, outlinePreview, isOutlinePreviewActive } = useWorkspaceStore();
  const focusBookId = useFocusStore((s) => s.bookId);
  const sidebarOpen = useNavigationStore((s) => s.sidebarOpen);
  const { viewMode, menu, timelineVisible, timelineHeight } = useWorkspaceUi();
  const page = useRef<HTMLDivElement>(null);
  const placed = useRef(false);
  const projectId = project?.project_id ?? null;

  useEffect(() => {
    if (!projectId) return;
    placed.current = false;
    void loadWorkspace(projectId);
    loadMissingLists(projectId);
    ensureTimeline(projectId);
  }, [projectId]);

  // The first time books are there, the focus store's place becomes the selection.
  useEffect(() => {
    if (placed.current || books.length === 0) return;
    placed.current = true;
    const focus = heldFocus();
    const state = heldTree();
    const item: Selection | null =
      focus.sceneId && state.scenes.some((s) => s.id === focus.sceneId)
        ? { type: 'scene', id: focus.sceneId }
        : focus.chapterId && state.chapters.some((c) => c.id === focus.chapterId)
          ? { type: 'chapter', id: focus.chapterId }
          : focus.bookId && state.books.some((b) => b.id === focus.bookId)
            ? { type: 'book', id: focus.bookId }
            : null;
    if (item) {
      selectItem(item);
      requestAnimationFrame(() => document.querySelector(`[data-block-id="${CSS.escape(item.id)}"]`)?.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
    }
  }, [books.length]);

  // Later selections are told to the focus store, and take the timeline panel's selection away.
  useEffect(() => {
    if (!placed.current || !selection) return;
    tellFocus(selection);
    selectTimelineItem(null);
  }, [selection]);

  // While a preview is pending the rail refuses to leave the page.
  useEffect(() => {
    if (isOutlinePreviewActive) setOutlinePreview(heldOutlinePreview());
    return () => {
      if (outlinePreviewActive()) setDirtyGuard(null);
    };
  }, [isOutlinePreviewActive]);

  useEffect(() => {
    const openSearch = () => useWorkspaceUi.getState().setSearchOpen(true);
    const toggleSearch = () => {
      const ui = useWorkspaceUi.getState();
      ui.setSearchOpen(!ui.searchOpen);
    };
    // The selection's keys work while nothing else has the keyboard: no text field, dialog or menu.
    let typing = false;
    const selected = () => {
      const ui = useWorkspaceUi.getState();
      return typing || ui.dialog || ui.menu ? null : heldSelection().selection;
    };
    const select = (direction: string) => () => {
      const next = arrowTarget(selected()!, direction);
      if (!next) return;
      selectItem(next);
      requestAnimationFrame(() => document.querySelector(`[data-block-id="${CSS.escape(next.id)}"]`)?.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
    };
    const canMove = (direction: string) => () => {
      const current = selected();
      return !!current && !!arrowTarget(current, direction);
    };
    const remove = () => requestDelete(selected()!);
    const hasSelection = () => !!selected();
    const stops = [
      registerCommand('workspace.openSearch', openSearch),
      registerCommand('workspace.toggleSearch', toggleSearch),
      ...(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'] as const).map((direction) =>
        registerCommand(`workspace.select${direction.slice(5)}`, select(direction), canMove(direction)),
      ),
      registerCommand('workspace.delete', remove, hasSelection),
      registerCommand('workspace.deleteBackward', remove, hasSelection),
      registerCommand('workspace.duplicate', () => duplicateItem(selected()!), hasSelection),
      registerCommand('workspace.markClean', () => {
        if (!itemLocked(selected()!)) markSelectedClean();
      }, hasSelection),
    ];
    const onKey = (event: KeyboardEvent) => {
      typing = isTyping(event.target);
      runKeyCommand('workspace', event);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      for (const stop of stops) stop();
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  if (!projectId) return null;
  if (isLoading && books.length === 0) {
    return (
      <div className="workspace workspace--loading" role="status">
        Loading workspace...
      </div>
    );
  }

  const ordered = [...books].sort((a, b) => a.sort_order - b.sort_order);
  const boardBook = ordered.find((book) => book.id === focusBookId) ?? ordered[0];
  const previewHere = viewMode === 'board' && outlinePreview !== null && boardBook !== undefined && outlinePreview.book_id === boardBook.id;

  return (
    <div className="workspace" ref={page} style={{ ['--summary-max-height' as string]: timelineVisible ? '20vh' : '35vh' }}>
      <div className="workspace__main">
        <Toolbar />
        {error && (
          <div className="workspace__error" role="alert">
            <span>{error}</span>
            <button type="button" className="btn btn--small" onClick={() => clearWorkspaceError()}>
              Dismiss
            </button>
          </div>
        )}
        <div className="workspace__views" onClick={() => useWorkspaceUi.getState().closeMenu()}>
          {viewMode === 'board' && boardBook ? (
            <div className={`board-view${previewHere ? ' board-view--preview-active' : ''}${isLocked(boardBook.status) ? ' board-view--locked' : ''}`}>
              <BookTabs books={ordered} boardBookId={boardBook.id} onChoose={(id) => setFocus(id)} />
              {previewHere && outlinePreview && <OutlinePreviewBar preview={outlinePreview} />}
              <BoardView key={boardBook.id} book={boardBook} />
            </div>
          ) : viewMode === 'grid' ? (
            <OverviewView />
          ) : null}
        </div>
        {timelineVisible && (
          <>
            <TimelineResizeHandle pageHeight={() => page.current?.clientHeight ?? window.innerHeight} />
            <div className="workspace__timeline" style={{ height: timelineHeight }}>
              <TimelinePanel />
            </div>
          </>
        )}
      </div>
      {sidebarOpen ? (
        <div className="app__sidebar">
          <WorkspaceSidebar />
        </div>
      ) : (
        <button type="button" className="workspace__sidebar-open" title="Open Sidebar" aria-label="Open Sidebar" onClick={() => setSidebarOpen(true)}>
          <Icon name="icon-angle-left" size={16} />
        </button>
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} entries={menu.entries} onClose={() => useWorkspaceUi.getState().closeMenu()} />}
      <WorkspaceDialogs />
    </div>
  );
}

