// The outline: every book as a row of chapter rows with small scene tiles.
import { useState } from 'react';
import { typeInfo } from '../model/chapterDocument';
import { EditorIcon } from '../base/EditorIcon';
import { useTimelineStore } from '../model/timelineStore';
import { Icon } from '../base/Icon';
import { chaptersOf, isFrontMatterChapter, isLocked, pageEstimate, scenesOf, statusInfo } from '../model/workspaceData';
import { StatusBar } from './StatusBar';
import { bookMenu, chapterMenu, openSceneInEditor, sceneMenu } from './workspaceActions';
import { useWorkspaceStore, type Selection } from '../model/workspaceStore';
import { useWorkspaceUi } from './workspaceUi';

const TYPE_COLORS = new Set(['action', 'dialogue', 'exposition', 'flashback', 'emotional', 'interlude']);

function choose(event: React.MouseEvent, item: Selection) {
  event.stopPropagation();
  const store = useWorkspaceStore.getState();
  if (event.shiftKey) store.toggleMultiSelect(item);
  else store.select(item);
}

export function OverviewView() {
  const { books, chapters, scenes, selection, multiSelect } = useWorkspaceStore();
  const zoom = useWorkspaceUi((s) => s.zoom);
  const linkedEvent = useTimelineStore((s) => (s.selection?.type === 'event' ? s.selection.id : null));
  const [collapsed, setCollapsed] = useState<string[]>([]);
  const isSelected = (id: string) => selection?.id === id || multiSelect.some((item) => item.id === id);
  const ordered = [...books].sort((a, b) => a.sort_order - b.sort_order);

  return (
    <div className="overview-view">
      {ordered.map((book, bookIndex) => {
        const bookChapters = chaptersOf({ chapters }, book.id);
        // The front matter's pages are words of the book but not scenes of it.
        const bookScenes = bookChapters.filter((chapter) => !isFrontMatterChapter(chapter)).flatMap((chapter) => scenesOf({ scenes }, chapter.id));
        const pages = bookChapters.filter(isFrontMatterChapter).flatMap((chapter) => scenesOf({ scenes }, chapter.id));
        const words = [...pages, ...bookScenes].reduce((sum, scene) => sum + scene.word_count, 0);
        const reviewed = bookScenes.length === 0 ? 0 : Math.round((bookScenes.filter((s) => s.status === 'clean').length / bookScenes.length) * 100);
        const open = !collapsed.includes(book.id);
        let regular = 0;
        return (
          <section key={book.id} className="overview-view__book">
            <div
              className={`overview-view__book-row${isSelected(book.id) ? ' overview-view__book-row--selected' : ''}`}
              data-block-id={book.id}
              onClick={(event) => choose(event, { type: 'book', id: book.id })}
              onContextMenu={(event) => {
                event.preventDefault();
                useWorkspaceStore.getState().select({ type: 'book', id: book.id });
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
                  setCollapsed((list) => (open ? [...list, book.id] : list.filter((id) => id !== book.id)));
                }}
              >
                <Icon name={open ? 'icon-angle-right' : 'icon-angle-right'} size={14} />
              </button>
              <span className="overview-view__book-title">{`B${bookIndex + 1} - ${book.name || 'Untitled'}`}</span>
              {isLocked(book.status) && <Icon name="icon-lock" size={13} />}
              <span className="overview-view__stats">
                {words > 0 && <span>{`${words.toLocaleString()}w (${pageEstimate(words)})`}</span>}
                <span>{`${bookScenes.length} scene${bookScenes.length === 1 ? '' : 's'}`}</span>
                <span>{`${reviewed}% reviewed`}</span>
              </span>
            </div>
            {open &&
              bookChapters.map((chapter) => {
                const frontMatter = isFrontMatterChapter(chapter);
                if (!frontMatter) regular += 1;
                const own = scenesOf({ scenes }, chapter.id);
                const chapterWords = own.reduce((sum, scene) => sum + scene.word_count, 0);
                return (
                  <div
                    key={chapter.id}
                    className={`overview-view__chapter${isSelected(chapter.id) ? ' overview-view__chapter--selected' : ''}`}
                    data-block-id={chapter.id}
                    onClick={(event) => choose(event, { type: 'chapter', id: chapter.id })}
                    onContextMenu={(event) => {
                      event.preventDefault();
                      useWorkspaceStore.getState().select({ type: 'chapter', id: chapter.id });
                      useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, chapterMenu(chapter));
                    }}
                  >
                    <div className="overview-view__chapter-row">
                      <span className="overview-view__chapter-label">{frontMatter ? 'BP' : `Chapter ${regular}`}</span>
                      <span className="overview-view__chapter-sep">-</span>
                      <span className="overview-view__chapter-name">{frontMatter ? 'Book Pages' : chapter.name || 'Untitled'}</span>
                      <span className="overview-view__stats">
                        <span>{`${chapterWords.toLocaleString()}w`}</span>
                        <span>{`${own.length} scene${own.length === 1 ? '' : 's'}`}</span>
                      </span>
                      <span className="overview-view__chapter-bar">
                        <StatusBar scenes={own} />
                      </span>
                    </div>
                    <div className="overview-view__tiles">
                      {own.map((scene, index) => {
                        const type = typeInfo(scene.scene_type);
                        const color = TYPE_COLORS.has(scene.scene_type) ? `var(--scene-type-${scene.scene_type})` : 'var(--bg-tertiary)';
                        return (
                          <div
                            key={scene.id}
                            className={`overview-view__tile${isSelected(scene.id) ? ' overview-view__tile--selected' : ''}${linkedEvent && scene.event_id === linkedEvent ? ' overview-view__tile--linked' : ''}`}
                            data-block-id={scene.id}
                            style={{ width: 70 * zoom, height: 50 * zoom, background: color }}
                            title={scene.synopsis || `Scene ${index + 1}`}
                            onClick={(event) => choose(event, { type: 'scene', id: scene.id })}
                            onDoubleClick={() => openSceneInEditor(scene.id)}
                            onContextMenu={(event) => {
                              event.preventDefault();
                              event.stopPropagation();
                              const store = useWorkspaceStore.getState();
                              if (!store.multiSelect.some((item) => item.id === scene.id)) store.select({ type: 'scene', id: scene.id });
                              useWorkspaceUi.getState().openMenu(event.clientX, event.clientY, sceneMenu(scene, 'outline'));
                            }}
                          >
                            <span className="overview-view__tile-top">
                              {type.icon && <EditorIcon name={type.icon} size={11} />}
                              <span>{frontMatter ? `FM${index + 1}` : `S${index + 1}`}</span>
                              <span className="overview-view__tile-dot" style={{ background: statusInfo(scene.status).color }} />
                            </span>
                            {scene.word_count > 0 && <span className="overview-view__tile-words">{`${scene.word_count}w`}</span>}
                          </div>
                        );
                      })}
                    </div>
                  </div>
                );
              })}
          </section>
        );
      })}
    </div>
  );
}
