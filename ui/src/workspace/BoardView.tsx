// The board: one book at a time, its chapters as columns of scene cards, reordered and moved by dragging.
import {
  closestCenter,
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { typeInfo } from '../model/chapterDocument';
import type { Book, Chapter, Scene } from '../model/manuscript';
import { useTimelineStore } from '../model/timelineStore';
import { textStorage } from '../base/storage';
import { useProjectStore } from '../model/projectStore';
import { dropOutcome, type DragItem, type DropTarget } from './dropOutcome';
import { InlineText } from './InlineText';
import { chapterLabel, chaptersOf, columnWidth, isFrontMatterChapter, isLocked, scenesOf } from '../model/workspaceData';
import { PreviewBoard } from './PreviewBoard';
import { SceneCard } from './SceneCard';
import { StatusBar } from './StatusBar';
import { bookMenu, chapterMenu } from './workspaceActions';
import { useWorkspaceStore } from '../model/workspaceStore';
import { BOARD_SCROLL_KEY, useWorkspaceUi } from './workspaceUi';

const FRONT_MATTER_INFO =
  "Pages that aren't part of your chapters - dedications, forewords, Author's Notes, and similar. Set the page type in the sidebar to control where each page appears when you export.";

const projectId = () => useProjectStore.getState().activeProject?.project_id ?? '';

function parseId(id: string | number): DropTarget | null {
  const [type, ...rest] = String(id).split(':');
  const value = rest.join(':');
  if (type === 'scene' || type === 'chapter' || type === 'zone') return { type, id: value };
  return null;
}

/** Chapters are dropped on chapters only; scenes on scenes and drop zones, the one under the pointer first. */
const collision: CollisionDetection = (args) => {
  const dragging = parseId(args.active.id)?.type;
  const droppableContainers = args.droppableContainers.filter((container) => {
    const type = parseId(container.id)?.type;
    return dragging === 'chapter' ? type === 'chapter' : type !== 'chapter';
  });
  const within = pointerWithin({ ...args, droppableContainers });
  return within.length > 0 ? within : closestCenter({ ...args, droppableContainers });
};

export function BookTabs({ books, boardBookId, onChoose }: { books: Book[]; boardBookId: string | null; onChoose(id: string): void }) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const [name, setName] = useState('');
  const finish = (book: Book, store: boolean) => {
    setRenaming(null);
    const trimmed = name.trim();
    if (store && trimmed && trimmed !== book.name) {
      void useWorkspaceStore.getState().updateBook(projectId(), book.id, trimmed, book.status, book.synopsis, book.concept, book.blurb);
    }
  };
  return (
    <div className="board-view__tabs" role="tablist" aria-label="Books">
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
              useWorkspaceStore.getState().select({ type: 'book', id: book.id });
              useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, bookMenu(book));
            }}
          >
            <span className="board-view__tab-label">{`B${index + 1}`}</span>
            <span className="board-view__tab-name">{book.name || 'Untitled'}</span>
          </button>
        ),
      )}
      <button type="button" className="board-view__tab board-view__tab--add" title="Add new book" aria-label="Add new book" onClick={() => void useWorkspaceStore.getState().addBook(projectId())}>
        +
      </button>
    </div>
  );
}

function SortableScene({ scene, position, frontMatter, locked }: { scene: Scene; position: number; frontMatter: boolean; locked: boolean }) {
  const selected = useWorkspaceStore((s) => s.multiSelect.some((item) => item.id === scene.id) || s.selection?.id === scene.id);
  const expanded = useWorkspaceStore((s) => s.boardCardsExpanded);
  const linkedEvent = useTimelineStore((s) => (s.selection?.type === 'event' ? s.selection.id : null));
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: `scene:${scene.id}`,
    disabled: locked,
  });
  const style: CSSProperties = { transform: CSS.Transform.toString(transform), transition };
  return (
    <div ref={setNodeRef} style={style} className="board-view__card-slot" {...attributes} {...listeners} role="listitem" aria-roledescription="scene card">
      <SceneCard
        scene={scene}
        position={position}
        frontMatter={frontMatter}
        locked={locked}
        selected={selected}
        linked={linkedEvent !== null && scene.event_id === linkedEvent}
        expanded={expanded}
        dragging={isDragging}
      />
    </div>
  );
}

function DropZone({ chapterId, children }: { chapterId: string; children: React.ReactNode }) {
  const { setNodeRef, isOver } = useDroppable({ id: `zone:${chapterId}` });
  return (
    <div ref={setNodeRef} className={`board-view__drop-zone${isOver ? ' board-view__drop-zone--active' : ''}`}>
      {children}
    </div>
  );
}

function ChapterColumn({ chapter, chapters, locked, zoom }: { chapter: Chapter; chapters: Chapter[]; locked: boolean; zoom: number }) {
  const scenes = useWorkspaceStore((s) => s.scenes);
  const selected = useWorkspaceStore((s) => s.selection?.id === chapter.id || s.multiSelect.some((item) => item.id === chapter.id));
  const collapsed = useWorkspaceUi((s) => s.collapsedChapters.includes(chapter.id));
  const [renaming, setRenaming] = useState(false);
  const [name, setName] = useState('');
  const [summaryEditing, setSummaryEditing] = useState(false);
  const [infoOpen, setInfoOpen] = useState(false);
  const frontMatter = isFrontMatterChapter(chapter);
  const own = scenesOf({ scenes }, chapter.id);
  const label = chapterLabel(chapter, chapters);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: `chapter:${chapter.id}`,
    disabled: locked || frontMatter,
  });
  const width = columnWidth(zoom);
  const style: CSSProperties = { transform: CSS.Transform.toString(transform), transition, width, minWidth: width };
  const select = (event: React.MouseEvent) => {
    const store = useWorkspaceStore.getState();
    if (event.shiftKey) store.toggleMultiSelect({ type: 'chapter', id: chapter.id });
    else store.select({ type: 'chapter', id: chapter.id });
  };
  const menu = (event: React.MouseEvent) => {
    event.preventDefault();
    const store = useWorkspaceStore.getState();
    if (!store.multiSelect.some((item) => item.id === chapter.id)) store.select({ type: 'chapter', id: chapter.id });
    useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, chapterMenu(chapter));
  };
  const count = own.length;
  const chapterName = frontMatter ? 'Book Pages' : chapter.name || `Chapter ${label.slice(1)}`;

  if (collapsed) {
    return (
      <div
        ref={setNodeRef}
        style={{ ...style, width: 44, minWidth: 44 }}
        className="board-view__column board-view__column--collapsed"
        data-block-id={chapter.id}
        title={`${chapterName} — ${count} scenes (double-click to expand)`}
        onDoubleClick={() => useWorkspaceUi.getState().setCollapsedChapters(useWorkspaceUi.getState().collapsedChapters.filter((id) => id !== chapter.id))}
        onContextMenu={menu}
      >
        <span className="board-view__column-label">{label}</span>
        <span className="board-view__column-count">{count}</span>
      </div>
    );
  }

  const finishRename = (store: boolean) => {
    setRenaming(false);
    const trimmed = name.trim();
    if (store && trimmed !== chapter.name) void useWorkspaceStore.getState().updateChapter(projectId(), chapter.id, trimmed, chapter.summary);
  };

  return (
    <section
      ref={setNodeRef}
      style={style}
      className={`board-view__column${selected ? ' board-view__column--selected' : ''}${isDragging ? ' board-view__column--dragging' : ''}${frontMatter ? ' board-view__column--front-matter' : ''}`}
      data-block-id={chapter.id}
      aria-label={`${label} ${chapterName}`}
    >
      <header className="board-view__column-header" onClick={select} onContextMenu={menu} {...attributes} {...listeners}>
        <div className="board-view__column-title">
          <span className="board-view__column-label">{label}</span>
          {renaming ? (
            <input
              className="board-view__column-input"
              autoFocus
              value={name}
              aria-label="Chapter name"
              onPointerDown={(event) => event.stopPropagation()}
              onKeyDown={(event) => {
                event.stopPropagation();
                if (event.key === 'Enter') finishRename(true);
                if (event.key === 'Escape') finishRename(false);
              }}
              onChange={(event) => setName(event.target.value)}
              onBlur={() => finishRename(true)}
            />
          ) : (
            <span
              className="board-view__column-name"
              onDoubleClick={() => {
                if (frontMatter || locked) return;
                setName(chapter.name);
                setRenaming(true);
              }}
            >
              {frontMatter ? chapter.name || 'Book Pages' : chapter.name || 'Untitled'}
            </span>
          )}
          {frontMatter && (
            <span className="board-view__info">
              <button
                type="button"
                className="board-view__info-btn"
                aria-label="About Book Pages"
                onPointerDown={(event) => event.stopPropagation()}
                onClick={(event) => {
                  event.stopPropagation();
                  setInfoOpen((open) => !open);
                }}
              >
                i
              </button>
              {infoOpen && <span className="board-view__info-text">{FRONT_MATTER_INFO}</span>}
            </span>
          )}
          <span className="board-view__column-count" title={`${count} scene${count === 1 ? '' : 's'}`}>
            {count}
          </span>
        </div>
        <StatusBar scenes={own} />
      </header>
      {!frontMatter && (
        <div className="board-view__summary">
          <div className="board-view__summary-head">
            <span className="board-view__summary-label">Chapter Summary</span>
            {!locked && !summaryEditing && (
              <button type="button" className="board-view__summary-edit" title="Edit summary" aria-label="Edit summary" onClick={() => setSummaryEditing(true)}>
                ✎
              </button>
            )}
          </div>
          <InlineText
            className="board-view__summary-text"
            label="Chapter summary"
            value={chapter.summary}
            placeholder="Describe your chapter..."
            editPlaceholder="Chapter summary..."
            disabled={locked}
            editing={summaryEditing}
            onEditingChange={setSummaryEditing}
            onSave={async (text) => {
              const current = useWorkspaceStore.getState().chapters.find((c) => c.id === chapter.id);
              const saved = await useWorkspaceStore.getState().updateChapter(projectId(), chapter.id, current?.name ?? chapter.name, text);
              return saved ? null : (useWorkspaceStore.getState().error ?? 'Not saved');
            }}
          />
        </div>
      )}
      <div className="board-view__column-body" role="list">
        <SortableContext items={own.map((scene) => `scene:${scene.id}`)} strategy={verticalListSortingStrategy}>
          {own.map((scene, index) => (
            <SortableScene key={scene.id} scene={scene} position={index + 1} frontMatter={frontMatter} locked={locked} />
          ))}
        </SortableContext>
        <DropZone chapterId={chapter.id}>
          {!locked && (
            <button type="button" className="board-view__add-scene" onClick={() => void useWorkspaceStore.getState().addScene(projectId(), chapter.id)}>
              {`+ ${frontMatter ? 'Add Page' : 'Add Scene'}`}
            </button>
          )}
        </DropZone>
      </div>
    </section>
  );
}

function DragCard({ item }: { item: DragItem }) {
  const state = useWorkspaceStore.getState();
  if (item.type === 'chapter') {
    const chapter = state.chapters.find((c) => c.id === item.id);
    return (
      <div className="board-view__drag-chapter">
        <strong>{isFrontMatterChapter(chapter) ? 'BP' : 'Ch'}</strong> {chapter?.name || 'Untitled'}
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
  const zoom = useWorkspaceUi((s) => s.zoom);
  const [dragging, setDragging] = useState<DragItem | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const locked = isLocked(book.status);
  const chapters = chaptersOf({ chapters: chaptersAll }, book.id);
  const previewShown = preview !== null && preview.book_id === book.id;

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  // The horizontal place is kept while scrolling and given back when the preview comes or goes.
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    element.scrollLeft = Number(textStorage().getItem(BOARD_SCROLL_KEY) ?? 0) || 0;
  }, [previewShown]);

  useEffect(() => {
    if (!locked) return;
    setDragging(null);
  }, [locked]);

  const onDragStart = (event: DragStartEvent) => {
    const parsed = parseId(event.active.id);
    if (parsed && parsed.type !== 'zone') setDragging(parsed as DragItem);
  };

  const onDragEnd = (event: DragEndEvent) => {
    setDragging(null);
    const active = parseId(event.active.id);
    if (!active || active.type === 'zone') return;
    const state = useWorkspaceStore.getState();
    const bookChapters = chaptersOf(state, book.id);
    const bookScenes = state.scenes.filter((scene) => bookChapters.some((chapter) => chapter.id === scene.chapter_id));
    const outcome = dropOutcome(active as DragItem, event.over ? parseId(event.over.id) : null, bookChapters, bookScenes, isLocked(book.status));
    const id = projectId();
    if (outcome.kind === 'reorderChapters') void state.reorderChapters(id, outcome.chapterIds);
    else if (outcome.kind === 'reorderScenes') void state.reorderScenes(id, outcome.sceneIds);
    else if (outcome.kind === 'moveScene') void state.moveScene(id, outcome.sceneId, outcome.targetChapterId, outcome.position);
  };

  const scrollArea = (content: React.ReactNode) => (
    <div ref={scroller} className="board-view__scroll" data-scroll-x="" onScroll={(event) => textStorage().setItem(BOARD_SCROLL_KEY, String(event.currentTarget.scrollLeft))}>
      {content}
    </div>
  );

  if (previewShown) return scrollArea(<PreviewBoard preview={preview} zoom={zoom} />);

  return (
    <DndContext sensors={sensors} collisionDetection={collision} onDragStart={onDragStart} onDragEnd={onDragEnd} onDragCancel={() => setDragging(null)}>
      {scrollArea(
        <div className="board-view__columns">
          <SortableContext items={chapters.map((chapter) => `chapter:${chapter.id}`)} strategy={horizontalListSortingStrategy}>
            {chapters.map((chapter) => (
              <ChapterColumn key={chapter.id} chapter={chapter} chapters={chapters} locked={locked} zoom={zoom} />
            ))}
          </SortableContext>
          {!locked && (
            <button type="button" className="board-view__add-chapter" onClick={() => void useWorkspaceStore.getState().addChapter(projectId(), book.id)}>
              + Add Chapter
            </button>
          )}
        </div>,
      )}
      <DragOverlay>{dragging ? <DragCard item={dragging} /> : null}</DragOverlay>
    </DndContext>
  );
}
