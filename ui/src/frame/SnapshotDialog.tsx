// Naming a snapshot of the manuscript, asked for by the menu's "Create Snapshot".
import * as Dialog from '@radix-ui/react-dialog';
import { useState } from 'react';

export function SnapshotDialog({ open, onCancel, onConfirm }: { open: boolean; onCancel(): void; onConfirm(name: string): void }) {
  const [name, setName] = useState('');
  const submit = () => {
    const trimmed = name.trim();
    if (trimmed === '') return;
    setName('');
    onConfirm(trimmed);
  };
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="modal snapshot-dialog" aria-describedby={undefined}>
          <Dialog.Title className="modal__title">Create Snapshot</Dialog.Title>
          <input
            className="field__input"
            autoFocus
            placeholder="Snapshot name..."
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && submit()}
          />
          <div className="modal__actions">
            <button className="btn" onClick={onCancel}>
              Cancel
            </button>
            <button className="btn btn--primary" disabled={name.trim() === ''} onClick={submit}>
              Create
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
