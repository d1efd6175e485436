// The sidebar's tab of a book: name, status, target, cover, synopsis and the AI summary.
import { useState } from 'react';
import { openInEditor } from '../model/editorStore';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { BookSummaryBanner, BookSummaryButton, useBookSummaryRunning } from './SummaryControls';
import { CoverControl } from './CoverControl';
import { chaptersOf, isFrontMatterChapter, isLocked, pageEstimate, scenesOf } from '../model/workspaceData';
import { openBookInEditor } from './workspaceActions';
import { useWorkspaceStore } from '../model/workspaceStore';
import { updateBook } from '../model/workspaceTree';
import { projectId, Field, Details, Header, SaveError, useForm } from './SidebarForm';
import { useProjectBaseDir } from './useProjectBaseDir';
import { setPage } from '../base/navigation';

const BOOK_STATUSES = [
  { value: 'outline', label: 'Outline' },
  { value: 'draft', label: 'Draft' },
  { value: 'revision', label: 'Revision' },
  { value: 'final', label: 'Final' },
  { value: 'published', label: 'Published' },
];
const statusLabel = (value: string) => BOOK_STATUSES.find((status) => status.value === value)?.label ?? value;

export function BookTab({ bookId }: { bookId: string }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const book = books.find((b) => b.id === bookId) ?? null;
  const baseDir = useProjectBaseDir();
  const stored = book ? { name: book.name, status: book.status, synopsis: book.synopsis, concept: book.concept, blurb: book.blurb } : null;
  const { form, dirty, error, change, saved, flushWith } = useForm(stored);
  const [asking, setAsking] = useState<string | null>(null);
  const summarising = useBookSummaryRunning(bookId);
  if (!book || !form) return null;
  const locked = isLocked(book.status);
  const frozen = locked || summarising;
  const bookChapters = chaptersOf({ chapters }, book.id);
  const bookScenes = bookChapters.flatMap((c) => scenesOf({ scenes }, c.id));
  const words = bookScenes.reduce((sum, s) => sum + s.word_count, 0);
  const save = async () => saved(await updateBook(projectId(), book.id, form.name, form.status, form.synopsis, form.concept, form.blurb));
  flushWith(save);
  const chooseStatus = (value: string) => {
    if (isLocked(value) !== isLocked(form.status)) setAsking(value);
    else change({ status: value });
  };
  const locking = asking !== null && isLocked(asking);
  return (
    <div className="sidebar__tab-body">
      <BookSummaryBanner bookId={book.id} />
      <Header icon="icon-book-cover" title={book.name || 'Untitled'} locked={locked} dirty={dirty} onSave={() => void save()} />
      {locked && <p className="sidebar__banner">{`This book is locked (${book.status}). Change the status to edit.`}</p>}
      <SaveError text={error} />
      <Details rows={[['Chapters', bookChapters.filter((c) => !isFrontMatterChapter(c)).length], ['Scenes', bookChapters.filter((c) => !isFrontMatterChapter(c)).flatMap((c) => scenesOf({ scenes }, c.id)).length], ['Words', words.toLocaleString()], ['Est. Pages', pageEstimate(words)]]} />
      <section className="sidebar__section sidebar__form">
        <Field label="Title">
          <input className="field__input" value={form.name} disabled={frozen} onChange={(event) => change({ name: event.target.value })} />
        </Field>
        <Field label="Status">
          <select className="field__input" value={form.status} disabled={summarising} onChange={(event) => chooseStatus(event.target.value)}>
            {BOOK_STATUSES.map((status) => (
              <option key={status.value} value={status.value}>
                {status.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Synopsis / Arc">
          <textarea className="field__input" rows={6} placeholder="Book summary, story arc..." value={form.synopsis} disabled={frozen} onChange={(event) => change({ synopsis: event.target.value })} />
        </Field>
        {!locked && bookScenes.some((s) => s.word_count > 0) && <BookSummaryButton projectId={projectId()} bookId={book.id} />}
        <Field label="Concept">
          <textarea className="field__input" rows={6} placeholder="Core concept, themes, elevator pitch..." value={form.concept} disabled={frozen} onChange={(event) => change({ concept: event.target.value })} />
        </Field>
        <Field label="Blurb">
          <textarea className="field__input" rows={6} placeholder="Back-of-the-book teaser, marketing copy..." value={form.blurb} disabled={frozen} onChange={(event) => change({ blurb: event.target.value })} />
        </Field>
        <div className="field sidebar__field">
          <span className="field__label">Cover Image</span>
          <CoverControl book={book} baseDir={baseDir} disabled={frozen} />
        </div>
      </section>
      <footer className="sidebar__footer">
        <button
          type="button"
          className="btn"
          onClick={() => {
            openInEditor({ type: 'book', id: book.id });
            setPage('reader');
          }}
        >
          Read
        </button>
        <button type="button" className="btn btn--primary" onClick={() => openBookInEditor(book.id)}>
          Edit
        </button>
      </footer>
      <ConfirmDialog
        open={asking !== null}
        title={locking ? 'Lock this book?' : 'Unlock this book?'}
        message={
          locking
            ? `Setting the status to ${statusLabel(asking ?? '')} will lock this book. All content and structure will become read-only until the status is changed back.`
            : `Changing the status to ${statusLabel(asking ?? '')} will unlock this book for editing.`
        }
        confirmLabel={locking ? 'Lock book' : 'Unlock book'}
        destructive={false}
        onCancel={() => setAsking(null)}
        onConfirm={() => {
          // A confirmed lock or unlock is stored at once, with the rest of the form.
          const status = asking;
          setAsking(null);
          if (!status) return;
          change({ status });
          void updateBook(projectId(), book.id, form.name, status, form.synopsis, form.concept, form.blurb).then(saved);
        }}
      />
    </div>
  );
}
