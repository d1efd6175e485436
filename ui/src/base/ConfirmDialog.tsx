// The confirmation dialog: a title, a message and two buttons. The safe choice takes the focus of a
// destructive one (Enter never deletes by accident), the confirm button that of any other.
import * as Dialog from '@radix-ui/react-dialog';
import { useRef } from 'react';
import './widgets.css';

/** What the confirmation dialog shows and answers. */
export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
  onConfirm(): void;
  onCancel(): void;
}

/** A modal question with a confirm and a cancel button; Escape cancels. */
export function ConfirmDialog({ open, title, message, confirmLabel = 'Delete', cancelLabel = 'Cancel', destructive = true, onConfirm, onCancel }: ConfirmDialogProps) {
  const cancel = useRef<HTMLButtonElement>(null);
  const confirm = useRef<HTMLButtonElement>(null);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content
          className="modal confirm-dialog"
          aria-describedby="confirm-dialog-message"
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            (destructive ? cancel : confirm).current?.focus();
          }}
        >
          <Dialog.Title className="modal__title">{title}</Dialog.Title>
          <p id="confirm-dialog-message" className="confirm-dialog__message">
            {message}
          </p>
          <div className="modal__actions">
            <button type="button" ref={cancel} className="btn" onClick={onCancel}>
              {cancelLabel}
            </button>
            <button type="button" ref={confirm} className={`btn ${destructive ? 'btn--danger' : 'btn--primary'}`} onClick={onConfirm}>
              {confirmLabel}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
