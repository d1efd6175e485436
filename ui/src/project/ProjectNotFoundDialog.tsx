// Offered for a recent project whose file is no longer where it was saved.
import * as Dialog from '@radix-ui/react-dialog';
import type { RecentProject } from '../model/projectTypes';

export function ProjectNotFoundDialog({
  entry,
  onClose,
  onLocate,
  onOpenWithoutFile,
}: {
  entry: RecentProject | null;
  onClose(): void;
  onLocate(entry: RecentProject): void;
  onOpenWithoutFile(entry: RecentProject): void;
}) {
  return (
    <Dialog.Root open={entry !== null} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="modal project-not-found" aria-label="Project not found" aria-labelledby={undefined} aria-describedby="project-not-found-text">
          <Dialog.Title className="modal__title">Project Not Found</Dialog.Title>
          <p id="project-not-found-text" className="project-not-found__text">
            {`\u201c${entry?.name ?? ''}\u201d could not be found at its original location. The file may have been moved or deleted.`}
          </p>
          <div className="modal__actions">
            <button className="btn" onClick={onClose}>
              Cancel
            </button>
            <button className="btn" onClick={() => entry && onOpenWithoutFile(entry)}>
              Open Without File
            </button>
            <button className="btn btn--primary" autoFocus onClick={() => entry && onLocate(entry)}>
              Locate File
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
