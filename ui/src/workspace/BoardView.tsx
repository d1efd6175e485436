// The board: one book at a time, its chapters as columns of scene cards, reordered and moved by dragging.
import {
  DndContext,
  DragOverlay,
  KeyboardSensor,
  MeasuringStrategy,
  PointerSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragMoveEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, sortableKeyboardCoordinates } from '@dnd-kit/sortable';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { typeInfo } from '../model/chapterDocument';
import type { Book } from '../model/manuscript';
import { Toast, useTimedToast } from '../base/Toast';
import { ChapterColumn, useDropLine } from './BoardColumn';
import { boardCollision, parseId } from './boardCollision';
import { drawnItems, keepingIndex, windowEntries } from './boardWindow';
import { dropOutcome, type DragItem, type DropTarget } from './dropOutcome';
import { chapterName, chaptersOf, columnWidth, isFrontMatterChapter, isLocked } from '../model/workspaceData';
import { PreviewBoard } from './PreviewBoard';
import { bookMenu } from './workspaceActions';
import { useWorkspaceStore } from '../model/workspaceStore';
import { addBook, addChapter, heldScene, heldTree, moveScene, reorderChapters, reorderScenes, selectItem, updateBook } from '../model/workspaceTree';
import { readBoardScroll, storeBoardScroll, useWorkspaceUi } from './workspaceUi';
import { heldProjectId } from '../model/projectActions';

/** The board's padding, the space between columns and a collapsed column's width, as the CSS gives them. */
const BOARD_PADDING = 16;
const COLUMN_GAP = 12;
const COLLAPSED_WIDTH = 44;
// Columns and cards drawn during a drag (auto-scrolled into view) are measured as they come.
const MEASURING = { droppable: { strategy: MeasuringStrategy.Always } };
// The board scrolls while a card is held within a tenth of its width of an edge; the default fifth made the
// rightmost column in view impossible to drop on without the board running away under the pointer.
const AUTO_SCROLL = { threshold: { x: 0.1, y: 0.2 } };

const projectId = () => heldProjectId() ?? '';

/** The drop target of a drag event; on a scene card, which half of it the pointer is over. */
function dropTarget(event: DragMoveEvent | DragEndEvent): DropTarget | null {
  if (!event.over) return null;
  const target = parseId(event.over.id);
  if (target?.type !== 'scene') return target;
  const start = event.activatorEvent as Partial<PointerEvent>;
  if (typeof start.clientY !== 'number') return target;
  const y = start.clientY + event.delta.y;
  return { ...target, after: y > event.over.rect.top + event.over.rect.height / 2 };
}

export function BookTabs({ books, boardBookId, onChoose }: { books: Book[]; boardBookId: string | null; onChoose(id: string): void }) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const [name, setName] = useState('');
  const finish = (book: Book, store: boolean) => {
    setRenaming(null);
    const trimmed = name.trim();
    if (store && trimmed && trimmed !== book.name) {
      void updateBook(projectId(), book.id, trimmed, book.status, book.synopsis, book.concept, book.blurb);
    }
  };
  return (
    <div className="board-view__tabs">
      <div className="board-view__tab-list" role="tablist" aria-label="Books">
      {books.map((book, index) =>
        renaming === book.id ? (
          <input
            key={book.id}
            className="board-view__tab-input"
            autoFocus
            value={name}
            aria-label="Book name"
            onChange={(event) => setName(event.target.value)}
            onBlur={() => finish(book, true)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') finish(book, true);
              if (event.key === 'Escape') finish(book, false);
            }}
          />
        ) : (
          <button
            key={book.id}
            type="button"
            role="tab"
            aria-selected={book.id === boardBookId}
            className={`board-view__tab${book.id === boardBookId ? ' board-view__tab--active' : ''}`}
            data-block-id={book.id}
            onClick={() => onChoose(book.id)}
            onDoubleClick={() => {
              if (isLocked(book.status)) return;
              setName(book.name);
              setRenaming(book.id);
            }}
            onContextMenu={(event) => {
              event.preventDefault();
              selectItem({ type: 'book', id: book.id });
              useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, bookMenu(book));
            }}
          >
            <span className="board-view__tab-label">{`B${index + 1}`}</span>
            <span className="board-view__tab-name">{book.name || 'Untitled'}</span>
          </button>
        ),
      )}
      </div>
      <button type="button" className="board-view__tab board-view__tab--add" title="Add new book" aria-label="Add new book" onClick={() => void addBook(projectId())}>
        +
      </button>
    </div>
  );
}

function DragCard({ item }: { item: DragItem }) {
  const state = heldTree();
  if (item.type === 'chapter') {
    const chapter = state.chapters.find((c) => c.id === item.id);
    return (
      <div className="board-view__drag-chapter">
        <strong>{isFrontMatterChapter(chapter) ? 'BP' : 'Ch'}</strong> {chapter ? chapterName(chapter, chaptersOf(state, chapter.book_id)) : ''}
      </div>
    );
  }
  const scene = state.scenes.find((s) => s.id === item.id);
  const page = isFrontMatterChapter(state.chapters.find((c) => c.id === scene?.chapter_id));
  return (
    <div className="scene-card scene-card--overlay">
      <div className="scene-card__header">
        <span className="scene-card__label">{page ? 'Page' : 'Scene'}</span>
      </div>
      <div className="scene-card__synopsis">{page ? (typeInfo(scene?.scene_type ?? 'none').label ?? 'Untyped page') : scene?.synopsis || 'No synopsis'}</div>
    </div>
  );
}

export function BoardView({ book }: { book: Book }) {
  const chaptersAll = useWorkspaceStore((s) => s.chapters);
  const preview = useWorkspaceStore((s) => s.outlinePreview);
  const selection = useWorkspaceStore((s) => s.selection);
  const zoom = useWorkspaceUi((s) => s.zoom);
  const collapsedChapters = useWorkspaceUi((s) => s.collapsedChapters);
  const [dragging, setDragging] = useState<DragItem | null>(null);
  const [refusal, showRefusal] = useTimedToast(4000);
  const scroller = useRef<HTMLDivElement>(null);
  const collision = useMemo(() => boardCollision(() => scroller.current?.getBoundingClientRect() ?? null), []);
  const locked = isLocked(book.status);
  const chapters = chaptersOf({ chapters: chaptersAll }, book.id);
  const previewShown = preview !== null && preview.book_id === book.id;
  const project = projectId();

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    // Space picks a card up; Enter opens it (the card's own key), and ends a drag that runs.
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates, keyboardCodes: { start: ['Space'], cancel: ['Escape'], end: ['Space', 'Enter'] } }),
  );

  // Columns have known widths, so only those in view are drawn; the dragged one (or the dragged card's) stays.
  const widths = chapters.map((chapter) => (collapsedChapters.includes(chapter.id) ? COLLAPSED_WIDTH : columnWidth(zoom)));
  const heldChapterId =
    dragging?.type === 'chapter' ? dragging.id : dragging?.type === 'scene' ? heldScene(dragging.id)?.chapter_id : undefined;
  const columns = useVirtualizer({
    horizontal: true,
    count: chapters.length,
    getScrollElement: () => scroller.current,
    estimateSize: (index) => widths[index],
    getItemKey: (index) => chapters[index].id,
    paddingStart: BOARD_PADDING,
    gap: COLUMN_GAP,
    overscan: 1,
    rangeExtractor: keepingIndex(chapters.findIndex((chapter) => chapter.id === heldChapterId)),
  });
  const widthKey = widths.join(',');
  useLayoutEffect(() => columns.measure(), [widthKey]);

  // The horizontal place is kept per project while scrolling and given back when the preview comes or goes.
  const previewBefore = useRef(previewShown);
  useLayoutEffect(() => {
    if (previewBefore.current === previewShown) return;
    previewBefore.current = previewShown;
    if (scroller.current) scroller.current.scrollLeft = readBoardScroll(project);
  }, [previewShown]);

  // A selected chapter or scene whose column is out of view is brought into it.
  const selectedChapterId =
    selection?.type === 'chapter' ? selection.id : selection?.type === 'scene' ? heldScene(selection.id)?.chapter_id : undefined;
  const selectedColumn = chapters.findIndex((chapter) => chapter.id === selectedChapterId);
  useEffect(() => {
    if (selectedColumn < 0 || previewShown) return;
    const drawn = columns.getVirtualItems().some((item) => item.index === selectedColumn);
    if (!drawn) columns.scrollToIndex(selectedColumn, { align: 'auto' });
  }, [selectedColumn, selection?.id]);

  useEffect(() => {
    if (!locked) return;
    setDragging(null);
  }, [locked]);

  const onDragStart = (event: DragStartEvent) => {
    const parsed = parseId(event.active.id);
    if (parsed && parsed.type !== 'zone') setDragging(parsed as DragItem);
  };

  const onDragMove = (event: DragMoveEvent) => {
    const target = parseId(event.active.id)?.type === 'scene' ? dropTarget(event) : null;
    const next = target?.type === 'scene' && target.id !== parseId(event.active.id)?.id ? { sceneId: target.id, after: target.after === true } : { sceneId: null, after: false };
    const line = useDropLine.getState();
    if (line.sceneId !== next.sceneId || line.after !== next.after) useDropLine.setState(next);
  };
  const endDrag = () => {
    setDragging(null);
    useDropLine.setState({ sceneId: null, after: false });
  };

  const onDragEnd = (event: DragEndEvent) => {
    endDrag();
    const active = parseId(event.active.id);
    if (!active || active.type === 'zone') return;
    const state = heldTree();
    const bookChapters = chaptersOf(state, book.id);
    const inBook = new Set(bookChapters.map((chapter) => chapter.id));
    const bookScenes = state.scenes.filter((scene) => inBook.has(scene.chapter_id));
    const outcome = dropOutcome(active as DragItem, dropTarget(event), bookChapters, bookScenes, book.status);
    const id = projectId();
    if (outcome.kind === 'refused') showRefusal(outcome.reason);
    else if (outcome.kind === 'reorderChapters') void reorderChapters(id, outcome.chapterIds);
    else if (outcome.kind === 'reorderScenes') void reorderScenes(id, outcome.sceneIds);
    else if (outcome.kind === 'moveScene') void moveScene(id, outcome.sceneId, outcome.targetChapterId, outcome.position);
  };

  const scrollArea = (content: React.ReactNode) => (
    <div ref={scroller} className="board-view__scroll" data-scroll-x="" onScroll={(event) => storeBoardScroll(project, event.currentTarget.scrollLeft)}>
      {content}
    </div>
  );

  if (previewShown) return scrollArea(<PreviewBoard preview={preview} zoom={zoom} />);

  const drawn = drawnItems(columns.getVirtualItems(), chapters.length);
  const draggingSceneId = dragging?.type === 'scene' ? dragging.id : null;
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={collision}
      measuring={MEASURING}
      autoScroll={AUTO_SCROLL}
      onDragStart={onDragStart}
      onDragMove={onDragMove}
      onDragEnd={onDragEnd}
      onDragCancel={endDrag}
    >
      {scrollArea(
        <div className="board-view__columns">
          <SortableContext items={drawn.map((item) => `chapter:${chapters[item.index].id}`)} strategy={horizontalListSortingStrategy}>
            {windowEntries(drawn, chapters.length, BOARD_PADDING, columns.getTotalSize(), COLUMN_GAP).map((entry) =>
              entry.kind === 'space' ? (
                <div key={entry.key} aria-hidden="true" style={{ flex: 'none', width: entry.size }} />
              ) : (
                <ChapterColumn
                  key={chapters[entry.index].id}
                  chapter={chapters[entry.index]}
                  chapters={chapters}
                  locked={locked}
                  zoom={zoom}
                  draggingSceneId={draggingSceneId}
                />
              ),
            )}
          </SortableContext>
          {!locked && (
            <button type="button" className="board-view__add-chapter" onClick={() => void addChapter(projectId(), book.id)}>
              + Add Chapter
            </button>
          )}
        </div>,
      )}
      <DragOverlay>{dragging ? <DragCard item={dragging} /> : null}</DragOverlay>
      {refusal && (
        <Toast className="board-view__refusal" onClose={() => showRefusal(null)}>
          {refusal}
        </Toast>
      )}
    </DndContext>
  );
}
