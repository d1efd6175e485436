// The outline: every book as a row of chapter rows with small scene tiles, only the chapter rows in view drawn.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useLayoutEffect, useRef, useState } from 'react';
import type { Book, Chapter, Scene } from '../model/manuscript';
import { drawnItems, windowEntries } from './boardWindow';
import { typeInfo } from '../model/chapterDocument';
import { EditorIcon } from '../base/EditorIcon';
import { useTimelineStore } from '../model/timelineStore';
import { Icon } from '../base/Icon';
import { chaptersOf, isFrontMatterChapter, isLocked, pageEstimate, scenesOf, statusInfo } from '../model/workspaceData';
import { StatusBar } from './StatusBar';
import { bookMenu, chapterMenu, chooseItem, openSceneInEditor, sceneMenu, selectForMenu } from './workspaceActions';
import { useWorkspaceStore, type Selection } from '../model/workspaceStore';
import { selectItem } from '../model/workspaceTree';
import { useWorkspaceUi } from './workspaceUi';

const TYPE_COLORS = new Set(['action', 'dialogue', 'exposition', 'flashback', 'emotional', 'interlude']);

function choose(event: React.MouseEvent, item: Selection) {
  event.stopPropagation();
  chooseItem(item, event.shiftKey);
}

interface ChapterRowProps {
  chapter: Chapter;
  label: string;
  scenes: Scene[];
  zoom: number;
  linkedEvent: string | null;
  isSelected(id: string): boolean;
  measure(element: Element | null): void;
  index: number;
}

function ChapterRow({ chapter, label, scenes, zoom, linkedEvent, isSelected, measure, index }: ChapterRowProps) {
  const frontMatter = isFrontMatterChapter(chapter);
  const own = scenesOf({ scenes }, chapter.id);
  const chapterWords = own.reduce((sum, scene) => sum + scene.word_count, 0);
  return (
    <div
      ref={measure}
      data-index={index}
      className={`overview-view__chapter${isSelected(chapter.id) ? ' overview-view__chapter--selected' : ''}`}
      data-block-id={chapter.id}
      onClick={(event) => choose(event, { type: 'chapter', id: chapter.id })}
      onContextMenu={(event) => {
        event.preventDefault();
        selectItem({ type: 'chapter', id: chapter.id });
        useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, chapterMenu(chapter));
      }}
    >
      <div className="overview-view__chapter-row">
        <span className="overview-view__chapter-label">{label}</span>
        <span className="overview-view__chapter-sep">-</span>
        <span className="overview-view__chapter-name">{frontMatter ? 'Book Pages' : chapter.name || label}</span>
        <span className="overview-view__stats">
          <span>{`${chapterWords.toLocaleString()}w`}</span>
          <span>{`${own.length} scene${own.length === 1 ? '' : 's'}`}</span>
        </span>
        <span className="overview-view__chapter-bar">
          <StatusBar scenes={own} />
        </span>
      </div>
      <div className="overview-view__tiles">
        {own.map((scene, position) => {
          const type = typeInfo(scene.scene_type);
          const color = TYPE_COLORS.has(scene.scene_type) ? `var(--scene-type-${scene.scene_type})` : 'var(--bg-tertiary)';
          return (
            <div
              key={scene.id}
              className={`overview-view__tile${isSelected(scene.id) ? ' overview-view__tile--selected' : ''}${linkedEvent && scene.event_id === linkedEvent ? ' overview-view__tile--linked' : ''}`}
              data-block-id={scene.id}
              style={{ width: 70 * zoom, height: 50 * zoom, background: color }}
              title={scene.synopsis || `Scene ${position + 1}`}
              onClick={(event) => choose(event, { type: 'scene', id: scene.id })}
              onDoubleClick={() => openSceneInEditor(scene.id)}
              onContextMenu={(event) => {
                event.preventDefault();
                event.stopPropagation();
                selectForMenu({ type: 'scene', id: scene.id });
                useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, sceneMenu(scene, 'outline'));
              }}
            >
              <span className="overview-view__tile-top">
                {type.icon && <EditorIcon name={type.icon} size={11} />}
                <span>{frontMatter ? `FM${position + 1}` : `S${position + 1}`}</span>
                <span className="overview-view__tile-dot" style={{ background: statusInfo(scene.status).color }} />
              </span>
              {scene.word_count > 0 && <span className="overview-view__tile-words">{`${scene.word_count}w`}</span>}
            </div>
          );
        })}
      </div>
    </div>
  );
}

interface BookChaptersProps {
  chapters: Chapter[];
  scenes: Scene[];
  zoom: number;
  linkedEvent: string | null;
  isSelected(id: string): boolean;
  /** The outline's scrolling element, known once it is drawn. */
  scroller: HTMLDivElement | null;
  selectedId: string | null;
}

/** A book's chapter rows, drawn as they come into the outline's view; the rows' heights are measured. */
function BookChapters({ chapters, scenes, zoom, linkedEvent, isSelected, scroller, selectedId }: BookChaptersProps) {
  const list = useRef<HTMLDivElement>(null);
  const [margin, setMargin] = useState(0);
  const rows = useVirtualizer({
    count: chapters.length,
    getScrollElement: () => scroller,
    estimateSize: (index) => 48 + Math.ceil(scenesOf({ scenes }, chapters[index].id).length / 8) * (50 * zoom + 6),
    getItemKey: (index) => chapters[index].id,
    scrollMargin: margin,
    overscan: 3,
  });
  // Where this book's rows begin within the outline moves with the books above it.
  useLayoutEffect(() => {
    const element = list.current;
    const area = scroller;
    if (!element || !area) return;
    const top = element.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
    if (Math.abs(top - margin) >= 1) setMargin(top);
  });
  // A selected chapter or tile out of view is brought into it.
  const selectedIndex = chapters.findIndex((chapter) => chapter.id === selectedId || scenes.some((s) => s.id === selectedId && s.chapter_id === chapter.id));
  useLayoutEffect(() => {
    if (selectedIndex < 0 || !selectedId || !list.current) return;
    if (list.current.querySelector(`[data-block-id="${window.CSS.escape(selectedId)}"]`)) return;
    rows.scrollToIndex(selectedIndex, { align: 'auto' });
  }, [selectedIndex, selectedId]);

  const drawn = drawnItems(rows.getVirtualItems(), chapters.length);
  let regular = 0;
  const labels = chapters.map((chapter) => (isFrontMatterChapter(chapter) ? 'BP' : `Chapter ${(regular += 1)}`));
  return (
    <div ref={list}>
      {windowEntries(drawn, chapters.length, margin, rows.getTotalSize() + margin, 0).map((entry) =>
        entry.kind === 'space' ? (
          <div key={entry.key} aria-hidden="true" style={{ height: entry.size }} />
        ) : (
          <ChapterRow
            key={chapters[entry.index].id}
            chapter={chapters[entry.index]}
            label={labels[entry.index]}
            scenes={scenes}
            zoom={zoom}
            linkedEvent={linkedEvent}
            isSelected={isSelected}
            measure={rows.measureElement}
            index={entry.index}
          />
        ),
      )}
    </div>
  );
}

function BookRow({ book, position, chapters, scenes, open, selected, onToggle }: { book: Book; position: number; chapters: Chapter[]; scenes: Scene[]; open: boolean; selected: boolean; onToggle(): void }) {
  // The front matter's pages are words of the book but not scenes of it.
  const bookScenes = chapters.filter((chapter) => !isFrontMatterChapter(chapter)).flatMap((chapter) => scenesOf({ scenes }, chapter.id));
  const pages = chapters.filter(isFrontMatterChapter).flatMap((chapter) => scenesOf({ scenes }, chapter.id));
  const words = [...pages, ...bookScenes].reduce((sum, scene) => sum + scene.word_count, 0);
  const reviewed = bookScenes.length === 0 ? 0 : Math.round((bookScenes.filter((s) => s.status === 'clean').length / bookScenes.length) * 100);
  return (
    <div
      className={`overview-view__book-row${selected ? ' overview-view__book-row--selected' : ''}`}
      data-block-id={book.id}
      onClick={(event) => choose(event, { type: 'book', id: book.id })}
      onContextMenu={(event) => {
        event.preventDefault();
        selectItem({ type: 'book', id: book.id });
        useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, bookMenu(book));
      }}
    >
      <button
        type="button"
        className="overview-view__collapse"
        aria-label={open ? 'Collapse' : 'Expand'}
        aria-expanded={open}
        onClick={(event) => {
          event.stopPropagation();
          onToggle();
        }}
      >
        <Icon name={open ? 'icon-angle-right' : 'icon-angle-right'} size={14} />
      </button>
      <span className="overview-view__book-title">{`B${position} - ${book.name || 'Untitled'}`}</span>
      {isLocked(book.status) && <Icon name="icon-lock" size={13} />}
      <span className="overview-view__stats">
        {words > 0 && <span>{`${words.toLocaleString()}w (${pageEstimate(words)})`}</span>}
        <span>{`${bookScenes.length} scene${bookScenes.length === 1 ? '' : 's'}`}</span>
        <span>{`${reviewed}% reviewed`}</span>
      </span>
    </div>
  );
}

export function OverviewView() {
  const { books, chapters, scenes, selection, multiSelect } = useWorkspaceStore();
  const zoom = useWorkspaceUi((s) => s.zoom);
  const linkedEvent = useTimelineStore((s) => (s.selection?.type === 'event' ? s.selection.id : null));
  const [collapsed, setCollapsed] = useState<string[]>([]);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const isSelected = (id: string) => selection?.id === id || multiSelect.some((item) => item.id === id);
  const ordered = [...books].sort((a, b) => a.sort_order - b.sort_order);

  return (
    <div ref={setScroller} className="overview-view">
      {ordered.map((book, bookIndex) => {
        const bookChapters = chaptersOf({ chapters }, book.id);
        const open = !collapsed.includes(book.id);
        return (
          <section key={book.id} className="overview-view__book">
            <BookRow
              book={book}
              position={bookIndex + 1}
              chapters={bookChapters}
              scenes={scenes}
              open={open}
              selected={isSelected(book.id)}
              onToggle={() => setCollapsed((list) => (open ? [...list, book.id] : list.filter((id) => id !== book.id)))}
            />
            {open && (
              <BookChapters
                chapters={bookChapters}
                scenes={scenes}
                zoom={zoom}
                linkedEvent={linkedEvent}
                isSelected={isSelected}
                scroller={scroller}
                selectedId={selection?.id ?? null}
              />
            )}
          </section>
        );
      })}
    </div>
  );
}
