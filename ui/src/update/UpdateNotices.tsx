// The update toast and the update dialog, shown while the update store says so.
import { useRef, useState } from 'react';
import { useDialogFocus } from '../base/useDialogFocus';
import { windows } from '../ipc/window';
import { Icon } from '../base/Icon';
import { MAKER_SITE } from '../model/catalogue';
import { useUpdateStore } from '../model/updateStore';
import { formatBytes, isWindowsHost } from '../model/version';

function UpdateToast() {
  const update = useUpdateStore();
  if (!update.showToast) return null;
  const download = () => void windows().openExternal(`${MAKER_SITE}/download`);
  let icon = 'icon-ok';
  let text = "You're on the latest version.";
  let action: { label: string; run(): void } | null = null;
  if (update.updateAvailable && update.manualOnly) {
    icon = 'icon-download';
    text = `Version ${update.updateVersion} is available`;
    action = { label: 'Download', run: download };
  } else if (update.updateAvailable) {
    icon = 'icon-download';
    text = `Update available — v${update.updateVersion}`;
    action = { label: 'Install', run: update.openModal };
  }
  return (
    <div className="update-toast" role="status">
      <Icon name={icon} size={16} />
      <span className="update-toast__text">{text}</span>
      {action && (
        <button className="update-toast__action" onClick={action.run}>
          {action.label}
        </button>
      )}
      <button className="update-toast__dismiss" aria-label="Dismiss" onClick={update.dismissToast}>
        ✕
      </button>
    </div>
  );
}

function UpdateModal() {
  const update = useUpdateStore();
  const [onWindows] = useState(isWindowsHost);
  const dialog = useRef<HTMLDivElement>(null);
  const downloading = update.downloadState === 'downloading';
  const closeable = () => !downloading && update.closeModal();
  useDialogFocus(dialog, update.showModal, closeable);
  if (!update.showModal) return null;
  const percent = update.downloadTotal > 0 ? Math.round((update.downloadProgress / update.downloadTotal) * 100) : 0;
  const download = () => void windows().openExternal(`${MAKER_SITE}/download`);
  let status = '';
  let actions = null;
  switch (update.downloadState) {
    case 'idle':
      status = 'Ready to download';
      actions = (
        <>
          <button className="btn btn--primary" onClick={() => void update.downloadAndInstall()}>
            Download &amp; Install
          </button>
          <button className="btn" onClick={update.closeModal}>
            Later
          </button>
        </>
      );
      break;
    case 'checking':
      status = 'Checking…';
      break;
    case 'downloading':
      status = onWindows ? `Downloading & installing… ${percent}%` : `Downloading… ${percent}%`;
      actions = (
        <button className="btn btn--primary" disabled>
          {onWindows ? 'Downloading & Installing…' : 'Downloading…'}
        </button>
      );
      break;
    case 'ready':
      status = onWindows ? 'Update installed — restarting…' : 'Update ready — restart to apply';
      actions = onWindows ? (
        <button className="btn btn--primary" disabled>
          Restarting…
        </button>
      ) : (
        <>
          <button className="btn btn--primary" onClick={() => void update.restartApp()}>
            Restart Now
          </button>
          <button className="btn" onClick={update.closeModal}>
            Restart Later
          </button>
        </>
      );
      break;
    case 'error':
      status = 'Download failed';
      actions = (
        <>
          <button className="btn btn--primary" onClick={() => void update.downloadAndInstall()}>
            Retry
          </button>
          <button className="btn" onClick={download}>
            Download from website
          </button>
          <button className="btn" onClick={update.closeModal}>
            Cancel
          </button>
        </>
      );
      break;
  }
  return (
    <div className="update-modal-overlay" onClick={closeable}>
      <div ref={dialog} className="update-modal" role="dialog" aria-modal="true" aria-label="Update" onClick={(e) => e.stopPropagation()}>
        <header className="update-modal__header">
          <h2 className="update-modal__title">{`Update to v${update.updateVersion}`}</h2>
          <button className="update-modal__close" aria-label="Close" disabled={downloading} onClick={closeable}>
            ✕
          </button>
        </header>
        {update.updateNotes && (
          <div className="update-modal__notes">
            <strong>What's new:</strong>
            <p>{update.updateNotes}</p>
          </div>
        )}
        <p className="update-modal__status">{status}</p>
        {update.downloadState === 'error' && update.error && <p className="update-modal__error">{update.error}</p>}
        {downloading && (
          <div className="update-modal__progress">
            <div className="update-modal__track">
              <div className="update-modal__fill" style={{ width: `${percent}%` }} />
            </div>
            <span>{`${formatBytes(update.downloadProgress)} / ${formatBytes(update.downloadTotal)}`}</span>
          </div>
        )}
        {actions && <div className="update-modal__actions">{actions}</div>}
      </div>
    </div>
  );
}

export function UpdateNotices() {
  return (
    <>
      <UpdateToast />
      <UpdateModal />
    </>
  );
}
