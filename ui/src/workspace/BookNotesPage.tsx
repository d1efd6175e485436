// The Book Notes page: the project's scratchpad notes in the two-pane entity layout.
import { useEffect, useRef, useState } from 'react';
import { EntityPageLayout } from '../base/EntityPageLayout';
import { Icon } from '../base/Icon';
import { textStorage } from '../base/storage';
import { useProjectStore } from '../model/projectStore';
import { usePendingSave } from '../base/pendingSaves';
import { useBookNotesStore } from './bookNotesStore';
import type { BookNote, BookNoteFields } from './notesApi';

export const SELECTED_NOTE_KEY = 'entity-selected-booknotes';
const EMPTY_TEXT =
  "Book notes are your scratchpad - rough ideas, brainstorms, research, and anything that doesn't fit the structured pages yet. When a note matures, promote it to a character, location, or world entry.";

const fieldsOf = (note: BookNote): BookNoteFields => ({ title: note.title, content: note.content, tags: note.tags, pinned: note.pinned });

export function BookNotesPage() {
  const project = useProjectStore((s) => s.activeProject);
  const { notes, error } = useBookNotesStore();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<BookNoteFields | null>(null);
  const [dirty, setDirty] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const focusTitle = useRef(false);
  const projectId = project?.project_id ?? null;

  useEffect(() => {
    if (!projectId) return;
    void useBookNotesStore.getState().loadNotes(projectId).then(() => setLoaded(true));
  }, [projectId]);

  // The stored choice comes back once the list is there; a note that is gone is forgotten.
  useEffect(() => {
    if (!loaded) return;
    const stored = textStorage().getItem(SELECTED_NOTE_KEY);
    if (stored && notes.some((note) => note.id === stored)) select(stored);
    else if (stored) textStorage().removeItem(SELECTED_NOTE_KEY);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded]);

  // A reread list refreshes the working copy unless it holds changes.
  useEffect(() => {
    if (!selectedId || dirty) return;
    const note = notes.find((candidate) => candidate.id === selectedId);
    if (note) setDraft(fieldsOf(note));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [notes]);

  useEffect(() => {
    if (focusTitle.current && draft) {
      focusTitle.current = false;
      titleRef.current?.focus();
      titleRef.current?.select();
    }
  }, [draft]);

  function select(id: string | null) {
    setSelectedId(id);
    setDirty(false);
    const note = useBookNotesStore.getState().notes.find((candidate) => candidate.id === id);
    setDraft(note ? fieldsOf(note) : null);
    if (id) textStorage().setItem(SELECTED_NOTE_KEY, id);
    else textStorage().removeItem(SELECTED_NOTE_KEY);
  }

  const change = (fields: Partial<BookNoteFields>) => {
    setDraft((current) => (current ? { ...current, ...fields } : current));
    setDirty(true);
  };

  const save = async (): Promise<boolean> => {
    if (!projectId || !selectedId || !draft) return false;
    const saved = await useBookNotesStore.getState().updateNote(projectId, selectedId, draft);
    if (saved) setDirty(false);
    return saved;
  };

  usePendingSave(dirty, async () => {
    if (!(await save())) throw useBookNotesStore.getState().error ?? 'The note was not saved.';
  });

  if (!projectId) return null;

  const stored = notes.find((note) => note.id === selectedId);
  const entries = notes.map((note) => ({
    id: note.id,
    name: note.id === selectedId && draft ? draft.title : note.title,
    badge: note.pinned ? 'pinned' : undefined,
    badgeClass: 'category-badge',
  }));

  return (
    <EntityPageLayout
        title="Book Notes"
        entries={entries}
        selectedId={stored ? selectedId : null}
        onSelect={select}
        onDelete={(id) => {
          void useBookNotesStore.getState().deleteNote(projectId, id);
          if (id === selectedId) select(null);
        }}
        addLabel="New Note"
        onAdd={async () => {
          const note = await useBookNotesStore.getState().addNote(projectId, 'New Note');
          if (!note) return;
          focusTitle.current = true;
          select(note.id);
        }}
        searchPlaceholder="Search notes..."
        empty={{ icon: 'icon-notes', description: EMPTY_TEXT, docsTopic: 'book-notes' }}
        dirty={dirty}
        onSave={save}
        onDiscard={() => {
          if (stored) setDraft(fieldsOf(stored));
          setDirty(false);
        }}
        error={error}
        detailHeader={
          draft && (
            <>
              <button
                type="button"
                className={`btn btn--sm ${draft.pinned ? 'btn--accent' : 'btn--ghost'}`}
                title={draft.pinned ? 'Unpin note' : 'Pin note'}
                aria-label={draft.pinned ? 'Unpin note' : 'Pin note'}
                onClick={() => change({ pinned: !draft.pinned })}
              >
                <Icon name="icon-pin" size={14} />
              </button>
              {dirty && (
                <button type="button" className="btn btn--primary btn--sm" onClick={() => void save()}>
                  Save
                </button>
              )}
            </>
          )
        }
        detail={
          draft && (
            <form className="entity-form" onSubmit={(event) => event.preventDefault()}>
              <label className="field">
                <span className="field__label">Title</span>
                <input ref={titleRef} className="field__input" placeholder="Note title" value={draft.title} onChange={(event) => change({ title: event.target.value })} />
              </label>
              <label className="field">
                <span className="field__label">Tags</span>
                <input className="field__input" placeholder="e.g. brainstorm, plot, character-idea" value={draft.tags} onChange={(event) => change({ tags: event.target.value })} />
              </label>
              <label className="field">
                <span className="field__label">Content</span>
                <textarea
                  className="field__input entity-form__textarea"
                  rows={20}
                  placeholder="Rough ideas, brainstorming, questions, research notes..."
                  value={draft.content}
                  onChange={(event) => change({ content: event.target.value })}
                />
              </label>
            </form>
          )
        }
    />
  );
}
