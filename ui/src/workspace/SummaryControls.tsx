// The AI summary controls of the Workspace sidebar: "Write with AI" for a chapter or a scene, and the
// book's synopsis or cascade with its dialog and progress banner.
import * as Dialog from '@radix-ui/react-dialog';
import { Loader2, X, Zap } from 'lucide-react';
import { useState } from 'react';
import { errorMessage } from '../ipc';
import { IDLE, useBookSummaryStore, type BookChoice } from './bookSummaryStore';
import '../base/summaries.css';

/** "Write with AI" with its busy state and its error beside it; `write` answers the stored text. */
export function WriteWithAiButton({ write, onWritten }: { write(): Promise<string>; onWritten(text: string): void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      onWritten(await write());
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="ai-summary">
      <button type="button" className="btn btn--small ai-summary__button" disabled={busy} onClick={() => void run()}>
        {busy ? <Loader2 size={13} className="ai-summary__spin" aria-hidden="true" /> : <Zap size={13} aria-hidden="true" />}
        {busy ? 'Generating...' : 'Write with AI'}
      </button>
      {error && (
        <span className="ai-summary__error" role="alert" title={error}>
          {error}
        </span>
      )}
    </div>
  );
}

/** The book's "Write with AI" and the dialog that chooses between its synopsis and every missing summary. */
export function BookSummaryButton({ projectId, bookId }: { projectId: string; bookId: string }) {
  const [open, setOpen] = useState(false);
  const running = useBookSummaryStore((s) => s.progress[bookId]?.loading ?? false);
  const error = useBookSummaryStore((s) => s.errors[bookId] ?? null);
  const choose = (choice: BookChoice) => {
    setOpen(false);
    void useBookSummaryStore.getState().run(projectId, bookId, choice);
  };
  return (
    <div className="ai-summary">
      <button type="button" className="btn btn--small ai-summary__button" disabled={running} onClick={() => setOpen(true)}>
        <Zap size={13} aria-hidden="true" />
        Write with AI
      </button>
      {error && (
        <span className="ai-summary__error" role="alert" title={error}>
          {error}
        </span>
      )}
      <Dialog.Root open={open} onOpenChange={setOpen}>
        <Dialog.Portal>
          <Dialog.Overlay className="modal-overlay" />
          <Dialog.Content className="modal ai-summary-dialog" aria-describedby="ai-summary-dialog-text">
            <div className="ai-summary-dialog__head">
              <Dialog.Title className="modal__title">Generate AI Summary</Dialog.Title>
              <Dialog.Close className="ai-summary-dialog__close" aria-label="Close">
                ×
              </Dialog.Close>
            </div>
            <p id="ai-summary-dialog-text" className="ai-summary-dialog__text">
              Generate just the book summary, or fill in all missing summaries across the book?
            </p>
            <p className="ai-summary-dialog__hint">This will generate missing scene summaries, then chapter summaries, then the book summary. Existing summaries won't be overwritten.</p>
            <div className="modal__actions ai-summary-dialog__actions">
              <button type="button" className="btn" onClick={() => choose('synopsis')}>
                Book Synopsis only
              </button>
              <button type="button" className="btn btn--primary" onClick={() => choose('cascade')}>
                All missing summaries
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </div>
  );
}

/** Whether the book's cascade runs; its fields are disabled meanwhile. */
export const useBookSummaryRunning = (bookId: string) => useBookSummaryStore((s) => s.progress[bookId]?.loading ?? false);

/** The banner at the top of the book's sidebar while its cascade runs. */
export function BookSummaryBanner({ bookId }: { bookId: string }) {
  const entry = useBookSummaryStore((s) => s.progress[bookId] ?? IDLE);
  if (!entry.loading) return null;
  return (
    <div className="ai-summary-banner" role="status">
      <Loader2 size={13} className="ai-summary__spin" aria-hidden="true" />
      <span className="ai-summary-banner__text">{`Summarising — ${entry.cancelled ? 'Cancelling…' : entry.progress || 'please wait…'}`}</span>
      {!entry.cancelled && (
        <button type="button" className="ai-summary-banner__cancel" title="Cancel" aria-label="Cancel" onClick={() => useBookSummaryStore.getState().cancel(bookId)}>
          <X size={13} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}
