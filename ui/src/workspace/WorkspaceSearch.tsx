// The search box of the Workspace toolbar and its result list.
import { useEffect, useMemo, useRef, useState } from 'react';
import { typeInfo } from '../model/chapterDocument';
import { EditorIcon } from '../base/EditorIcon';
import { openInEditor } from '../model/editorStore';
import { useStoryBibleStore } from '../model/storyBibleStore';
import { Icon } from '../base/Icon';
import {
  highlightParts,
  normalizeQuery,
  searchLocal,
  withManuscriptHits,
  type ManuscriptHit,
  type SearchResult,
} from '../model/workspaceSearch';
import { useWorkspaceStore } from '../model/workspaceStore';
import { executeCommand, withChord } from '../base/commands';
import { useWorkspaceUi } from './workspaceUi';
import { heldScene, selectItem } from '../model/workspaceTree';
import { heldProjectId } from '../model/projectActions';
import { setPage } from '../base/navigation';
import { searchManuscripts } from '../ipc/calls';

const QUERY_DELAY_MS = 200;

function Highlighted({ text, query }: { text: string; query: string }) {
  return (
    <>
      {highlightParts(text, query).map((part, index) =>
        part.match ? (
          <mark key={index} className="workspace-search__highlight">
            {part.text}
          </mark>
        ) : (
          <span key={index}>{part.text}</span>
        ),
      )}
    </>
  );
}

/** Selects a chapter or scene, opens its column and brings it into view. */
function revealItem(type: 'chapter' | 'scene', id: string) {
  selectItem({ type, id });
  const chapterId = type === 'chapter' ? id : heldScene(id)?.chapter_id;
  const ui = useWorkspaceUi.getState();
  if (chapterId && ui.collapsedChapters.includes(chapterId)) ui.setCollapsedChapters(ui.collapsedChapters.filter((entry) => entry !== chapterId));
  setTimeout(() => document.querySelector(`[data-block-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'nearest', inline: 'nearest' }), 100);
}

export function WorkspaceSearch() {
  const open = useWorkspaceUi((s) => s.searchOpen);
  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<ManuscriptHit[]>([]);
  const [highlight, setHighlight] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const latest = useRef('');
  const { books, chapters, scenes } = useWorkspaceStore();
  const characters = useStoryBibleStore((s) => s.characters);
  const locations = useStoryBibleStore((s) => s.locations);

  useEffect(() => {
    if (!open) {
      setText('');
      setQuery('');
      setHits([]);
      return;
    }
    const timer = setTimeout(() => field.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [open]);

  useEffect(() => {
    const timer = setTimeout(() => setQuery(text), QUERY_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);

  useEffect(() => {
    const normalized = normalizeQuery(query);
    latest.current = normalized;
    setHits([]);
    const projectId = heldProjectId();
    if (!normalized || !projectId) return;
    searchManuscripts({ projectId, query: normalized })
      .then((answer) => {
        if (latest.current === normalized) setHits(answer);
      })
      .catch(() => {
        if (latest.current === normalized) setHits([]);
      });
  }, [query]);

  const results = useMemo(() => {
    const data = { books, chapters, scenes };
    const names = {
      characters: new Map(characters.map((c) => [c.id, c.name])),
      locations: new Map(locations.map((l) => [l.id, l.name])),
    };
    return withManuscriptHits(data, searchLocal(data, query, names), hits);
  }, [books, chapters, scenes, characters, locations, query, hits]);

  useEffect(() => setHighlight(0), [results]);
  useEffect(() => {
    list.current?.querySelectorAll('.workspace-search__result')[highlight]?.scrollIntoView({ block: 'nearest' });
  }, [highlight]);

  const close = () => useWorkspaceUi.getState().setSearchOpen(false);

  const choose = (result: SearchResult) => {
    close();
    if (result.type === 'manuscript') {
      openInEditor({ type: 'scene', id: result.id, searchQuery: normalizeQuery(query) });
      setPage('editor');
      return;
    }
    revealItem(result.type, result.id);
  };

  if (!open) {
    return (
      <button type="button" className="block-grid-zoom__btn workspace-search__trigger" title={withChord('Search workspace', 'workspace.toggleSearch')} aria-label="Search workspace" onClick={() => void executeCommand('workspace.openSearch')}>
        <Icon name="icon-search" size={15} />
      </button>
    );
  }

  const shownQuery = normalizeQuery(query);
  return (
    <div className="workspace-search">
      <div className="workspace-search__box">
        <Icon name="icon-search" size={15} />
        <input
          ref={field}
          className="workspace-search__field"
          placeholder="Search scenes, chapters, manuscripts…"
          autoComplete="off"
          spellCheck={false}
          aria-label="Search workspace"
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              event.preventDefault();
              close();
            } else if (event.key === 'ArrowDown') {
              event.preventDefault();
              setHighlight((index) => Math.min(results.length - 1, index + 1));
            } else if (event.key === 'ArrowUp') {
              event.preventDefault();
              setHighlight((index) => Math.max(0, index - 1));
            } else if (event.key === 'Enter') {
              event.preventDefault();
              if (results[highlight]) choose(results[highlight]);
            }
          }}
        />
        {text && (
          <button type="button" className="workspace-search__clear" aria-label="Clear search" onClick={() => setText('')}>
            ×
          </button>
        )}
        <button type="button" className="workspace-search__close" onClick={close}>
          Esc
        </button>
      </div>
      {shownQuery && (
        <div className="workspace-search__results">
          <div className="workspace-search__count">
            {results.length === 0 ? `No results for "${shownQuery}"` : `${results.length} ${results.length === 1 ? 'result' : 'results'}`}
          </div>
          <ul ref={list} className="workspace-search__list" role="listbox">
            {results.map((result, index) => {
              const type = result.sceneType && result.sceneType !== 'none' ? typeInfo(result.sceneType) : null;
              const meta = [result.povName, result.locationName].filter(Boolean).join(' · ');
              return (
                <li
                  key={`${result.type}-${result.id}`}
                  role="option"
                  aria-selected={index === highlight}
                  className={`workspace-search__result${index === highlight ? ' workspace-search__result--active' : ''}`}
                  onMouseEnter={() => setHighlight(index)}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => choose(result)}
                >
                  <div className="workspace-search__result-head">
                    <span className="workspace-search__label">{result.label}</span>
                    {type?.label && (
                      <span className="workspace-search__type">
                        {type.icon && <EditorIcon name={type.icon} size={12} />}
                        {type.label}
                      </span>
                    )}
                    {result.type === 'manuscript' && (
                      <span className="workspace-search__type">
                        <EditorIcon name="icon-doc-text" size={12} />
                        Manuscript
                      </span>
                    )}
                    <span className="workspace-search__field-name">{result.matchField}</span>
                  </div>
                  <div className="workspace-search__title">{result.title}</div>
                  <div className="workspace-search__snippet">
                    <Highlighted text={result.snippet} query={shownQuery} />
                  </div>
                  {result.type === 'manuscript' && <div className="workspace-search__meta">{result.chapterName}</div>}
                  {result.type === 'scene' && meta && <div className="workspace-search__meta">{meta}</div>}
                </li>
              );
            })}
          </ul>
        </div>
      )}
    </div>
  );
}
