// Asks what to do when the project file was saved from another device while the project was open.
import { useRef } from 'react';
import { useDialogFocus } from '../base/useDialogFocus';
import { useProjectStore } from '../model/projectStore';
import './project.css';
import { overwriteWithMine, reloadFromArchive } from '../model/projectActions';

export function SyncConflictDialog() {
  const open = useProjectStore((s) => s.syncConflict);
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(dialog, open);
  if (!open) return null;
  return (
    <div className="sync-conflict-overlay">
      <div ref={dialog} className="sync-conflict-dialog" role="alertdialog" aria-modal="true" aria-labelledby="sync-conflict-title">
        <h2 id="sync-conflict-title" className="sync-conflict-dialog__title">
          File Updated on Another Device
        </h2>
        <p className="sync-conflict-dialog__text">
          This project has been saved from another device since you last opened it. You can overwrite with your local
          changes, or reload the newer version (your unsaved changes will be lost).
        </p>
        <div className="sync-conflict-dialog__actions">
          <button className="btn btn--outline" onClick={() => void reloadFromArchive()}>
            Reload Newer Version
          </button>
          <button className="btn btn--primary" autoFocus onClick={() => void overwriteWithMine()}>
            Overwrite with Mine
          </button>
        </div>
      </div>
    </div>
  );
}
