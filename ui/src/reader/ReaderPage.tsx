// The Reader page: the book one scene at a time, with the notes made on its passages.
// One component: the scene shown, its notes, the note being written and the reading position go together.
import { useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { heldFocus, setFocus } from '../base/focusStore';
import { sanitizeSceneHtml } from '../base/sanitize';
import { useProjectStore } from '../model/projectStore';
import { EditorIcon } from '../base/EditorIcon';
import { openInEditor } from '../model/editorStore';
import { booksInOrder, type Chapter } from '../model/manuscript';
import { markPending, showAnchors } from '../model/noteAnchors';
import { NOTE_COLORS, NOTE_TYPES, noteColor, noteType, type ReaderNote } from '../model/readerNotes';
import { FONT_STACKS, useReaderStore, type ReaderFont, type ReaderTheme } from './readerStore';
import './reader.css';
import { setPage } from '../base/navigation';
import { registerCommand, runKeyCommand } from '../base/commands';
import { getWorkspaceData } from '../ipc/calls';

const EMPTY_SCENE = '<p><em>Empty scene</em></p>';

interface PendingNote {
  x: number;
  y: number;
  sceneId: string;
  text: string;
  offset: number;
}

const frontMatter = (chapter: Chapter | undefined) => chapter?.chapter_type === 'front_matter';

function chapterNumber(chapter: Chapter, chapters: Chapter[]) {
  return chapters.filter((c) => !frontMatter(c)).findIndex((c) => c.id === chapter.id) + 1;
}

const quoted = (text: string) => `“${text.length > 60 ? `${text.slice(0, 60)}...` : text}”`;

export function ReaderPage() {
  const project = useProjectStore((s) => s.activeProject);
  const reader = useReaderStore();
  const { book, books, chapters, scenes, sceneContents, notes, currentSceneIndex, isLoading, tocOpen } = reader;
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [booksOpen, setBooksOpen] = useState(false);
  const [menu, setMenu] = useState<PendingNote | null>(null);
  const [editingId, setEditingId] = useState<string | null>(null);
  const content = useRef<HTMLDivElement>(null);
  const started = useRef(false);

  // Which book opens when the page is shown.
  useEffect(() => {
    if (!project || started.current) return;
    started.current = true;
    const projectId = project.project_id;
    const store = useReaderStore.getState();
    const focus = heldFocus();
    if (store.bookId && store.loadedProjectId === projectId) {
      if (focus.bookId && focus.bookId !== store.bookId) void store.openBook(projectId, focus.bookId, focus.sceneId ?? undefined);
      else
        void store.refreshContent(projectId).then(() => {
          const index = useReaderStore.getState().scenes.findIndex((s) => s.id === focus.sceneId);
          if (index >= 0) useReaderStore.getState().setCurrentSceneIndex(index);
        });
      return;
    }
    if (focus.sceneId) void store.openAtScene(projectId, focus.sceneId);
    else if (focus.bookId) void store.openBook(projectId, focus.bookId);
    else {
      useReaderStore.setState({ isLoading: true });
      void getWorkspaceData({ projectId })
        .then((data) => {
          const first = booksInOrder(data)[0];
          if (first) return useReaderStore.getState().openBook(projectId, first.id);
          useReaderStore.setState({ isLoading: false });
        })
        .catch((error) => useReaderStore.setState({ isLoading: false, error: String(error?.message ?? error) }));
    }
  }, [project]);

  const scene = scenes[currentSceneIndex];
  const chapter = chapters.find((c) => c.id === scene?.chapter_id);
  const sceneNotes = useMemo(
    () => notes.filter((n) => n.scene_id === scene?.id).sort((a, b) => a.anchor_offset - b.anchor_offset),
    [notes, scene?.id],
  );
  const shown = useMemo(() => {
    const html = sceneContents[scene?.id ?? '']?.content || EMPTY_SCENE;
    const anchors = showAnchors(html, sceneNotes);
    const withPending = menu && menu.sceneId === scene?.id ? markPending(anchors.html, menu.text) : anchors.html;
    return { ...anchors, html: sanitizeSceneHtml(withPending) };
  }, [sceneContents, scene?.id, sceneNotes, menu]);

  useEffect(() => {
    content.current?.scrollTo?.({ top: 0, behavior: 'smooth' });
    if (scene) setFocus(reader.bookId, scene.chapter_id, scene.id);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentSceneIndex]);

  const go = (index: number) => {
    if (index >= 0 && index < scenes.length) reader.setCurrentSceneIndex(index);
  };

  useEffect(() => {
    // Turning the page waits while a field, text area or choice has the keyboard; Escape works there too.
    let typing = false;
    const reading = () => !typing;
    const turn = (step: number) => () => go(useReaderStore.getState().currentSceneIndex + step);
    const close = () => {
      const state = useReaderStore.getState();
      if (editingId) setEditingId(null);
      else if (menu) setMenu(null);
      else if (state.tocOpen) state.setTocOpen(false);
      else if (settingsOpen) setSettingsOpen(false);
    };
    const stops = [
      registerCommand('reader.nextScene', turn(1), reading),
      registerCommand('reader.nextSceneByPage', turn(1), reading),
      registerCommand('reader.previousScene', turn(-1), reading),
      registerCommand('reader.previousSceneByPage', turn(-1), reading),
      registerCommand('reader.close', close),
    ];
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement | null;
      typing = !!target && ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
      runKeyCommand('reader', event);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      for (const stop of stops) stop();
      window.removeEventListener('keydown', onKey);
    };
  });

  useEffect(() => {
    if (!menu && !booksOpen) return;
    const outside = (event: MouseEvent) => {
      const target = event.target as HTMLElement;
      if (menu && !target.closest('.reader-ctx-menu')) setMenu(null);
      if (booksOpen && !target.closest('.reader__books')) setBooksOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [menu, booksOpen]);

  if (!project) {
    return (
      <div className="reader reader--empty">
        <p>No book loaded.</p>
      </div>
    );
  }
  if (isLoading) return <div className="reader reader--empty" role="status">Loading book...</div>;
  if (!book || scenes.length === 0 || !scene) {
    return (
      <div className="reader reader--empty">
        <p>No book loaded.</p>
        {reader.error && <p className="reader__error-text">{reader.error}</p>}
        <button type="button" className="btn btn--primary" onClick={() => setPage('workspace')}>
          Go to Workspace
        </button>
      </div>
    );
  }

  const projectId = project.project_id;
  const sceneNumber = scenes.filter((s) => s.chapter_id === scene.chapter_id).findIndex((s) => s.id === scene.id) + 1;
  const chapterTitle = frontMatter(chapter) ? 'Book Pages' : chapter?.name || `Chapter ${chapter ? chapterNumber(chapter, chapters) : 1}`;
  const firstOfChapter = scenes.findIndex((s) => s.chapter_id === scene.chapter_id) === currentSceneIndex;
  const editing = notes.find((n) => n.id === editingId) ?? null;

  const onContextMenu = (event: ReactMouseEvent) => {
    const selection = window.getSelection();
    const text = selection?.toString() ?? '';
    if (text.trim() === '') return;
    event.preventDefault();
    const sceneText = (event.currentTarget as HTMLElement).textContent ?? '';
    const offset = Math.max(0, sceneText.indexOf(text));
    selection?.removeAllRanges();
    setMenu({ x: event.clientX, y: event.clientY, sceneId: scene.id, text, offset });
  };

  const chooseColour = async (color: string) => {
    if (!menu) return;
    const pending = menu;
    setMenu(null);
    const note = await reader.addNote(projectId, pending.sceneId, 'general', color, '', pending.text, pending.offset, pending.text.length);
    if (note) setEditingId(note.id);
  };

  const onTextClick = (event: ReactMouseEvent) => {
    const mark = (event.target as HTMLElement).closest('mark[data-note-id]');
    if (mark) setEditingId(mark.getAttribute('data-note-id'));
  };

  return (
    <div className={`reader reader--${reader.theme}`}>
      <div className="reader__progress" aria-hidden="true">
        <div className="reader__progress-fill" style={{ width: `${((currentSceneIndex + 1) / scenes.length) * 100}%` }} />
      </div>
      <div className="reader__toolbar">
        <div className="reader__toolbar-left">
          <button type="button" className="reader__icon-btn" aria-label="Table of contents" title="Contents" onClick={() => reader.setTocOpen(!tocOpen)}>
            ☰
          </button>
          {books.length > 1 ? (
            <span className="reader__books">
              <button type="button" className="reader__book-btn" onClick={() => setBooksOpen(!booksOpen)}>
                {book.name} ▾
              </button>
              {booksOpen && (
                <ul className="reader__book-list" role="listbox" aria-label="Books">
                  {books.map((b) => (
                    <li
                      key={b.id}
                      role="option"
                      aria-selected={b.id === book.id}
                      className={b.id === book.id ? 'reader__book-item reader__book-item--current' : 'reader__book-item'}
                      onClick={() => {
                        setBooksOpen(false);
                        if (b.id !== book.id) void reader.openBook(projectId, b.id);
                      }}
                    >
                      {b.name}
                    </li>
                  ))}
                </ul>
              )}
            </span>
          ) : (
            <span className="reader__book-name">{book.name}</span>
          )}
        </div>
        <div className="reader__toolbar-center">{`${chapterTitle} · Scene ${sceneNumber}`}</div>
        <div className="reader__toolbar-right">
          <button type="button" className="reader__icon-btn" aria-label="Display settings" title="Settings" onClick={() => setSettingsOpen(!settingsOpen)}>
            Aa
          </button>
          <button
            type="button"
            className="reader__icon-btn"
            aria-label="Open in editor"
            title="Edit this scene"
            onClick={() => {
              openInEditor({ type: 'scene', id: scene.id });
              setPage('editor');
            }}
          >
            <EditorIcon name="icon-pen" />
          </button>
        </div>
      </div>
      {reader.error && (
        <div className="reader__error" role="alert">
          {reader.error}
          <button type="button" className="reader__icon-btn" aria-label="Dismiss" onClick={() => reader.clearError()}>
            ✕
          </button>
        </div>
      )}
      <div className="reader__body">
        {tocOpen && (
          <nav className="reader-toc" aria-label="Contents">
            <div className="reader-panel__head">
              <span>Contents</span>
              <button type="button" className="reader__icon-btn" aria-label="Close contents" onClick={() => reader.setTocOpen(false)}>
                ✕
              </button>
            </div>
            {chapters.map((c) => {
              const chapterScenes = scenes.filter((s) => s.chapter_id === c.id);
              const firstIndex = scenes.findIndex((s) => s.chapter_id === c.id);
              return (
                <div key={c.id} className="reader-toc__chapter">
                  <button
                    type="button"
                    className={`reader-toc__entry${c.id === scene.chapter_id ? ' reader-toc__entry--active' : ''}`}
                    onClick={() => {
                      go(firstIndex);
                      reader.setTocOpen(false);
                    }}
                  >
                    {frontMatter(c) ? 'Book Pages' : c.name || `Chapter ${chapterNumber(c, chapters)}`}
                  </button>
                  {chapterScenes.map((s, index) => (
                    <button
                      key={s.id}
                      type="button"
                      className={`reader-toc__entry reader-toc__entry--scene${s.id === scene.id ? ' reader-toc__entry--active' : ''}`}
                      onClick={() => {
                        go(scenes.indexOf(s));
                        reader.setTocOpen(false);
                      }}
                    >
                      Scene {index + 1}
                    </button>
                  ))}
                </div>
              );
            })}
          </nav>
        )}
        <div className="reader__content" ref={content} onScroll={(e) => reader.setScrollPosition((e.target as HTMLElement).scrollTop)}>
          <article
            className="reader__page"
            style={{ fontSize: `${reader.fontSize}px`, lineHeight: reader.lineSpacing, fontFamily: FONT_STACKS[reader.fontFamily] }}
          >
            {firstOfChapter && chapter && (
              <header className="reader__chapter-heading">
                {frontMatter(chapter) ? (
                  <div className="reader__chapter-number">Book Pages</div>
                ) : (
                  <>
                    <div className="reader__chapter-number">Chapter {chapterNumber(chapter, chapters)}</div>
                    {chapter.name && <h2 className="reader__chapter-name">{chapter.name}</h2>}
                  </>
                )}
              </header>
            )}
            <div className="reader-scene__text">
              <div
                className="reader-scene"
                data-scene-id={scene.id}
                onContextMenu={onContextMenu}
                onClick={onTextClick}
                dangerouslySetInnerHTML={{ __html: shown.html }}
              />
            </div>
          </article>
          <footer className="reader__footer">
            <button type="button" className="reader__nav-btn" disabled={currentSceneIndex === 0} onClick={() => go(currentSceneIndex - 1)}>
              ‹ Prev
            </button>
            <span>{`${currentSceneIndex + 1} / ${scenes.length}`}</span>
            <button type="button" className="reader__nav-btn" disabled={currentSceneIndex >= scenes.length - 1} onClick={() => go(currentSceneIndex + 1)}>
              Next ›
            </button>
          </footer>
        </div>
        <aside className="reader-notes-panel" aria-label="Notes">
          <div className="reader-panel__head">
            <span>Notes</span>
            <span className="reader-notes-panel__count">{sceneNotes.length}</span>
          </div>
          {sceneNotes.length === 0 ? (
            <p className="reader-notes-panel__empty">Select text and right-click to add a note</p>
          ) : (
            sceneNotes.map((note) => (
              <NoteCard key={note.id} note={note} orphaned={shown.orphaned.has(note.id)} onOpen={() => setEditingId(note.id)} />
            ))
          )}
        </aside>
        {settingsOpen && <DisplaySettings onClose={() => setSettingsOpen(false)} />}
      </div>
      {menu && (
        <div className="reader-ctx-menu" role="menu" aria-label="Highlight & Note" style={contextMenuPosition(menu)}>
          <div className="reader-ctx-menu__title">Highlight &amp; Note</div>
          <div className="reader-ctx-menu__colors">
            {NOTE_COLORS.map((colour) => (
              <button
                key={colour.value}
                type="button"
                role="menuitem"
                className="reader-ctx-menu__swatch"
                aria-label={`Add ${colour.value} note`}
                style={{ background: colour.border }}
                onClick={() => void chooseColour(colour.value)}
              />
            ))}
          </div>
        </div>
      )}
      {editing && (
        <NoteEditor
          key={editing.id}
          note={editing}
          currentText={shown.currentTexts.get(editing.id)}
          orphaned={shown.orphaned.has(editing.id)}
          onClose={() => setEditingId(null)}
          onSave={(text, type, colour) => {
            setEditingId(null);
            void reader.updateNote(projectId, editing.id, text, type, colour);
          }}
          onRemove={() => {
            setEditingId(null);
            void reader.deleteNote(projectId, editing.id);
          }}
        />
      )}
    </div>
  );
}

/** Opens at the pointer, moved back inside the window when it would overflow. */
function contextMenuPosition(menu: PendingNote) {
  const width = 220;
  const height = 90;
  return {
    left: Math.max(4, Math.min(menu.x, window.innerWidth - width - 4)),
    top: Math.max(4, Math.min(menu.y, window.innerHeight - height - 4)),
  };
}

function NoteCard({ note, orphaned, onOpen }: { note: ReaderNote; orphaned: boolean; onOpen(): void }) {
  const colour = noteColor(note.color);
  const type = noteType(note.note_type);
  return (
    <button
      type="button"
      className={`reader-margin-note${orphaned ? ' reader-margin-note--orphaned' : ''}`}
      style={{ background: colour.readerFill, borderColor: colour.border }}
      title={orphaned ? 'Anchor text no longer found in this scene' : 'Click to edit'}
      onClick={onOpen}
    >
      <span className="reader-margin-note__type">
        {orphaned && <EditorIcon name="icon-attention" size={12} />}
        {type.symbol} {type.label}
      </span>
      {note.anchor_text && <span className="reader-margin-note__anchor">{quoted(note.anchor_text)}</span>}
      {note.content && <span className="reader-margin-note__content">{note.content}</span>}
    </button>
  );
}

interface NoteEditorProps {
  note: ReaderNote;
  currentText?: string;
  orphaned: boolean;
  onClose(): void;
  onSave(text: string, type: string, colour: string): void;
  onRemove(): void;
}

function NoteEditor({ note, currentText, orphaned, onClose, onSave, onRemove }: NoteEditorProps) {
  const [text, setText] = useState(note.content);
  const [type, setType] = useState(note.note_type);
  const [colour, setColour] = useState(note.color);
  return (
    <div className="reader__overlay" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="reader-note-editor" role="dialog" aria-label="Note">
        <div className="reader-note-editor__head">
          <span className="reader-note-editor__anchor" style={{ borderLeftColor: noteColor(colour).border }}>
            {orphaned && <EditorIcon name="icon-attention" size={14} />}
            {quoted(currentText || note.anchor_text)}
          </span>
          <button type="button" className="reader__icon-btn" aria-label="Close note" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="reader-note-editor__colors">
          {NOTE_COLORS.map((c) => (
            <button
              key={c.value}
              type="button"
              className={`reader-note-editor__swatch${c.value === colour ? ' reader-note-editor__swatch--active' : ''}`}
              aria-label={c.value}
              aria-pressed={c.value === colour}
              style={{ background: c.border }}
              onClick={() => setColour(c.value)}
            />
          ))}
        </div>
        <select className="reader-note-editor__type" aria-label="Note type" value={type} onChange={(e) => setType(e.target.value)}>
          {NOTE_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
        <textarea
          className="reader-note-editor__text"
          rows={4}
          placeholder="Add a note..."
          autoFocus
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <div className="reader-note-editor__actions">
          <button type="button" className="btn btn--danger" onClick={onRemove}>
            Remove Note
          </button>
          <button type="button" className="btn btn--primary" onClick={() => onSave(text, type, colour)}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}

function DisplaySettings({ onClose }: { onClose(): void }) {
  const reader = useReaderStore();
  const themes: Array<[ReaderTheme, string]> = [
    ['light', 'Light'],
    ['dark', 'Dark'],
    ['sepia', 'Sepia'],
  ];
  const fonts: Array<[ReaderFont, string]> = [
    ['serif', 'Serif'],
    ['sans-serif', 'Sans'],
    ['mono', 'Mono'],
  ];
  return (
    <div className="reader-settings" role="dialog" aria-label="Display">
      <div className="reader-panel__head">
        <span>Display</span>
        <button type="button" className="reader__icon-btn" aria-label="Close display settings" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="reader-settings__label">Theme</div>
      <div className="reader-settings__row">
        {themes.map(([value, label]) => (
          <button key={value} type="button" className={`reader-settings__choice${reader.theme === value ? ' reader-settings__choice--active' : ''}`} onClick={() => reader.setTheme(value)}>
            {label}
          </button>
        ))}
      </div>
      <div className="reader-settings__label">Font</div>
      <div className="reader-settings__row">
        {fonts.map(([value, label]) => (
          <button
            key={value}
            type="button"
            style={{ fontFamily: FONT_STACKS[value] }}
            className={`reader-settings__choice${reader.fontFamily === value ? ' reader-settings__choice--active' : ''}`}
            onClick={() => reader.setFontFamily(value)}
          >
            {label}
          </button>
        ))}
      </div>
      <label className="reader-settings__label">
        {`Font Size: ${reader.fontSize}px`}
        <input type="range" min={14} max={28} step={1} value={reader.fontSize} onChange={(e) => reader.setFontSize(Number(e.target.value))} />
      </label>
      <label className="reader-settings__label">
        {`Line Spacing: ${reader.lineSpacing.toFixed(1)}`}
        <input
          type="range"
          min={1.2}
          max={2.4}
          step={0.1}
          value={reader.lineSpacing}
          onChange={(e) => reader.setLineSpacing(Math.round(Number(e.target.value) * 10) / 10)}
        />
      </label>
    </div>
  );
}
