// A chapter's column on the board: its header, summary and scene cards, only the cards in view drawn.
import { useDroppable } from '@dnd-kit/core';
import { SortableContext, useSortable, type SortingStrategy } from '@dnd-kit/sortable';
import { create } from 'zustand';
import { CSS } from '@dnd-kit/utilities';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import type { Chapter, Scene } from '../model/manuscript';
import { useTimelineStore } from '../model/timelineStore';
import { InlineText } from './InlineText';
import { chapterLabel, columnWidth, isFrontMatterChapter, scenesOf } from '../model/workspaceData';
import { SceneCard } from './SceneCard';
import { StatusBar } from './StatusBar';
import { chapterMenu, chooseItem, openSceneInEditor, selectForMenu } from './workspaceActions';
import { useWorkspaceStore } from '../model/workspaceStore';
import { addScene, heldTree, updateChapter, workspaceError } from '../model/workspaceTree';
import { useWorkspaceUi } from './workspaceUi';
import { drawnItems, keepingIndex, windowEntries } from './boardWindow';
import { heldProjectId } from '../model/projectActions';

const FRONT_MATTER_INFO =
  "Pages that aren't part of your chapters - dedications, forewords, Author's Notes, and similar. Set the page type in the sidebar to control where each page appears when you export.";

/** Where a dragged scene would land: above or below the card under the pointer. */
export const useDropLine = create<{ sceneId: string | null; after: boolean }>()(() => ({ sceneId: null, after: false }));
// Cards keep their places while a scene is dragged; the drop line shows where it would go.
const KEEP_PLACES: SortingStrategy = () => null;

/** The space between cards, as the column body's CSS gives it. */
const CARD_GAP = 8;
const projectId = () => heldProjectId() ?? '';

interface SortableSceneProps {
  scene: Scene;
  position: number;
  index: number;
  measure(element: Element | null): void;
  frontMatter: boolean;
  locked: boolean;
  expanded: boolean;
}

function SortableScene({ scene, position, index, measure, frontMatter, locked, expanded }: SortableSceneProps) {
  const selected = useWorkspaceStore((s) => s.multiSelect.some((item) => item.id === scene.id) || s.selection?.id === scene.id);
  const linkedEvent = useTimelineStore((s) => (s.selection?.type === 'event' ? s.selection.id : null));
  const line = useDropLine((s) => (s.sceneId === scene.id ? (s.after ? 'after' : 'before') : null));
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: `scene:${scene.id}`,
    disabled: locked,
  });
  const style: CSSProperties = { transform: CSS.Transform.toString(transform), transition };
  const slot = useCallback(
    (element: HTMLDivElement | null) => {
      setNodeRef(element);
      measure(element);
    },
    [setNodeRef, measure],
  );
  return (
    <div
      ref={slot}
      data-index={index}
      style={style}
      className={`board-view__card-slot${line ? ` board-view__card-slot--drop-${line}` : ''}`}
      {...attributes}
      {...listeners}
      role="listitem"
      aria-roledescription="scene card"
      aria-label={`${frontMatter ? 'Page' : 'Scene'} ${position}${scene.synopsis ? `: ${scene.synopsis}` : ''}`}
      onKeyDown={(event) => {
        listeners?.onKeyDown?.(event);
        if (event.key === 'Enter' && !event.defaultPrevented && event.target === event.currentTarget) openSceneInEditor(scene.id);
      }}>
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

export interface ChapterColumnProps {
  chapter: Chapter;
  chapters: Chapter[];
  locked: boolean;
  zoom: number;
  /** The scene being dragged, kept drawn while it is held. */
  draggingSceneId: string | null;
}

export function ChapterColumn({ chapter, chapters, locked, zoom, draggingSceneId }: ChapterColumnProps) {
  const scenes = useWorkspaceStore((s) => s.scenes);
  const expanded = useWorkspaceUi((s) => s.boardCardsExpanded);
  const selectedId = useWorkspaceStore((s) => s.selection?.id ?? null);
  const selected = useWorkspaceStore((s) => s.selection?.id === chapter.id || s.multiSelect.some((item) => item.id === chapter.id));
  const collapsed = useWorkspaceUi((s) => s.collapsedChapters.includes(chapter.id));
  const [renaming, setRenaming] = useState(false);
  const [name, setName] = useState('');
  const [summaryEditing, setSummaryEditing] = useState(false);
  const [infoOpen, setInfoOpen] = useState(false);
  const frontMatter = isFrontMatterChapter(chapter);
  const own = scenesOf({ scenes }, chapter.id);
  const body = useRef<HTMLDivElement>(null);
  const rows = useVirtualizer({
    count: own.length,
    getScrollElement: () => body.current,
    estimateSize: () => (expanded ? 170 : 110),
    getItemKey: (index) => own[index].id,
    gap: CARD_GAP,
    overscan: 4,
    rangeExtractor: keepingIndex(own.findIndex((scene) => scene.id === draggingSceneId)),
  });
  // Cards not yet drawn take the estimate of the new size.
  useLayoutEffect(() => rows.measure(), [expanded]);
  // A selected card out of view (chosen by key, by the search or elsewhere) is brought into it.
  const selectedIndex = own.findIndex((scene) => scene.id === selectedId);
  useEffect(() => {
    if (selectedIndex < 0 || !body.current) return;
    if (body.current.querySelector(`[data-block-id="${window.CSS.escape(own[selectedIndex].id)}"]`)) return;
    rows.scrollToIndex(selectedIndex, { align: 'auto' });
  }, [selectedIndex]);
  const label = chapterLabel(chapter, chapters);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: `chapter:${chapter.id}`,
    disabled: locked || frontMatter,
    attributes: { role: 'group' },
  });
  const width = columnWidth(zoom);
  const style: CSSProperties = { transform: CSS.Transform.toString(transform), transition, width, minWidth: width };
  const select = (event: React.MouseEvent) => {
    chooseItem({ type: 'chapter', id: chapter.id }, event.shiftKey);
  };
  const menu = (event: React.MouseEvent) => {
    event.preventDefault();
    selectForMenu({ type: 'chapter', id: chapter.id });
    useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, chapterMenu(chapter));
  };
  const count = own.length;
  const drawn = drawnItems(rows.getVirtualItems(), own.length);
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
    if (store && trimmed !== chapter.name) void updateChapter(projectId(), chapter.id, trimmed, chapter.summary);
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
              {frontMatter ? chapter.name || 'Book Pages' : chapterName}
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
              const current = heldTree().chapters.find((c) => c.id === chapter.id);
              const saved = await updateChapter(projectId(), chapter.id, current?.name ?? chapter.name, text);
              return saved ? null : (workspaceError() ?? 'Not saved');
            }}
          />
        </div>
      )}
      <div ref={body} className="board-view__column-body">
        <div className="board-view__card-list" role="list" aria-label={`Scenes of ${label}`}>
        <SortableContext items={drawn.map((item) => `scene:${own[item.index].id}`)} strategy={KEEP_PLACES}>
          {windowEntries(drawn, own.length, 0, rows.getTotalSize(), CARD_GAP).map((entry) =>
            entry.kind === 'space' ? (
              <div key={entry.key} aria-hidden="true" style={{ flex: 'none', height: entry.size }} />
            ) : (
              <SortableScene
                key={own[entry.index].id}
                scene={own[entry.index]}
                position={entry.index + 1}
                index={entry.index}
                measure={rows.measureElement}
                frontMatter={frontMatter}
                locked={locked}
                expanded={expanded}
              />
            ),
          )}
        </SortableContext>
        </div>
        <DropZone chapterId={chapter.id}>
          {!locked && (
            <button type="button" className="board-view__add-scene" onClick={() => void addScene(projectId(), chapter.id)}>
              {`+ ${frontMatter ? 'Add Page' : 'Add Scene'}`}
            </button>
          )}
        </DropZone>
      </div>
    </section>
  );
}

