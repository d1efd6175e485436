// The Create Snapshot dialog of the File menu and its "Snapshot created" notice.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useState, type FormEvent } from 'react';
import { registerCommand } from '../base/commands';
import { Icon } from '../base/Icon';
import { useTimedToast } from '../base/Toast';
import './project.css';
import { createSnapshot, runBeforeSave } from '../model/projectActions';

export const SNAPSHOT_TOAST_MS = 3000;
export const SNAPSHOT_FAILED_TEXT = 'The snapshot could not be created.';

/** The name a snapshot gets from the dialog's field. */
function snapshotName(typed: string): string {
  return typed.trim() || 'Manual snapshot';
}

export function CreateSnapshotDialog() {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  // The notice after an attempt: 'created', or 'failed' when the snapshot could not be taken.
  const [toast, showToast] = useTimedToast<'created' | 'failed'>(SNAPSHOT_TOAST_MS);

  useEffect(
    () =>
      registerCommand('project.createSnapshot', () => {
        setName('');
        setOpen(true);
      }),
    [],
  );

  const hideToast = () => showToast(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setOpen(false);
    const message = snapshotName(name);
    try {
      await runBeforeSave();
    } catch (error) {
      console.error('Snapshot failed:', error);
    }
    showToast((await createSnapshot(message)) ? 'created' : 'failed');
  };

  return (
    <>
      <Dialog.Root open={open} onOpenChange={setOpen}>
        <Dialog.Portal>
          <Dialog.Overlay className="modal-overlay" />
          <Dialog.Content className="modal snapshot-dialog" aria-label="Create Snapshot" aria-labelledby={undefined} aria-describedby="snapshot-dialog-text">
            <form className="snapshot-dialog__form" onSubmit={(event) => void submit(event)}>
              <Dialog.Title className="modal__title">Create Snapshot</Dialog.Title>
              <p id="snapshot-dialog-text" className="snapshot-dialog__text">
                Save a named snapshot of your current manuscript. You can restore it later from Version History.
              </p>
              <input
                className="field__input"
                autoFocus
                maxLength={120}
                placeholder="e.g. Before rewriting chapter 3"
                value={name}
                onChange={(event) => setName(event.target.value)}
              />
              <div className="modal__actions">
                <button type="button" className="btn" onClick={() => setOpen(false)}>
                  Cancel
                </button>
                <button type="submit" className="btn btn--primary">
                  Create Snapshot
                </button>
              </div>
            </form>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
      {toast && (
        <div className={`toast snapshot-toast snapshot-toast--${toast}`} role={toast === 'created' ? 'status' : 'alert'}>
          <Icon name={toast === 'created' ? 'icon-ok' : 'icon-warning'} size={16} />
          <span className="toast__text">{toast === 'created' ? 'Snapshot created' : SNAPSHOT_FAILED_TEXT}</span>
          <button className="toast__close" aria-label="Dismiss" onClick={hideToast}>
            ✕
          </button>
        </div>
      )}
    </>
  );
}
