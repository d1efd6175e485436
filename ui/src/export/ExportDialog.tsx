// The export dialog: format and preset, the settings beside the typeset preview, and the export.
import * as Dialog from '@radix-ui/react-dialog';
import { ConfirmationToast } from '../base/Toast';
import { FailureNotices } from '../base/FailureNotices';
import { EXPORT_FORMATS, formatInfo } from './exportFlow';
import { useExportStore } from './exportStore';
import { EXPORT_PRESETS, findPreset } from './presets';
import { PreviewPanel } from './PreviewPanel';
import { SettingsPanel } from './SettingsPanel';
import './export.css';

export const openExportDialog = () => useExportStore.getState().openDialog();

export function ExportDialog() {
  const open = useExportStore((s) => s.open);
  const format = useExportStore((s) => s.format);
  const activePresetId = useExportStore((s) => s.activePresetId);
  const modified = useExportStore((s) => s.modified);
  const exporting = useExportStore((s) => s.exporting);
  const error = useExportStore((s) => s.error);
  const uncoveredWarning = useExportStore((s) => s.uncoveredWarning);
  const store = useExportStore.getState();
  const preset = findPreset(activePresetId);

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && store.closeDialog()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="modal export-dialog" aria-describedby={undefined}>
          <header className="export-dialog__header">
            <Dialog.Title className="modal__title export-dialog__title">Export</Dialog.Title>
            <Dialog.Close className="export-dialog__close" title="Close" aria-label="Close">
              ×
            </Dialog.Close>
          </header>
          <div className="export-dialog__toolbar">
            <div className="export-dialog__group">
              <span className="export-dialog__label">Format</span>
              <div className="export-dialog__tabs" role="tablist">
                {EXPORT_FORMATS.map((info) => (
                  <button
                    key={info.value}
                    type="button"
                    role="tab"
                    aria-selected={format === info.value}
                    className={`export-dialog__tab${format === info.value ? ' export-dialog__tab--active' : ''}`}
                    onClick={() => store.setFormat(info.value)}
                  >
                    {info.tab}
                  </button>
                ))}
              </div>
            </div>
            <div className="export-dialog__group">
              <label className="export-dialog__label" htmlFor="export-preset">
                Preset
              </label>
              <div className="export-dialog__preset">
                <select
                  id="export-preset"
                  className="field__input export-dialog__select"
                  value={activePresetId}
                  onChange={(event) => void store.selectPreset(event.target.value)}
                >
                  {EXPORT_PRESETS.map((item) => (
                    <option key={item.id} value={item.id}>
                      {item.label}
                    </option>
                  ))}
                </select>
                {modified && (
                  <button
                    type="button"
                    className="btn btn--sm btn--ghost"
                    title="Reset to preset defaults"
                    onClick={() => store.resetToDefaults()}
                  >
                    Reset
                  </button>
                )}
              </div>
            </div>
          </div>
          <p className="export-dialog__description">
            {preset?.description}
            {modified && <span className="badge badge--sm badge--info export-dialog__badge">Modified</span>}
          </p>
          <div className="export-dialog__body">
            <SettingsPanel />
            <PreviewPanel />
          </div>
          {error && (
            <p className="export-dialog__error" role="alert">
              {error}
            </p>
          )}
          {uncoveredWarning && !error && (
            <p className="export-dialog__warning" role="status">
              {uncoveredWarning}
            </p>
          )}
          <div className="modal__actions export-dialog__actions">
            <ConfirmationToast className="export-dialog__toast" inDialog />
            <FailureNotices inDialog />
            <button type="button" className="btn" onClick={() => store.closeDialog()}>
              Cancel
            </button>
            <button type="button" className="btn btn--primary" disabled={exporting} onClick={() => void store.doExport()}>
              {exporting ? 'Exporting…' : `Export ${formatInfo(format).tab}`}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
