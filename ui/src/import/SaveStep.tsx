// Step 3: where the project file goes, whether AI is ready, and the way on to the analysis or past it.
import { AlertTriangle, CheckCircle2, HardDriveDownload } from 'lucide-react';
import { useEffect, useState } from 'react';
import { windows } from '../ipc/window';
import { projectFileName } from '../base/fileNames';
import { useProjectStore } from '../model/projectStore';
import { HostedView } from '../base/hostedViews';
import { useSettingsStore } from '../model/settingsStore';
import { ensureSettingsLoaded } from '../model/settingsActions';
import { useImportStore, ZERO_COUNTS } from './importStore';
import { clearProjectError, projectError, saveProjectAs } from '../model/projectActions';

const PROJECT_FILTER = [{ name: 'Pagora Project', extensions: ['pagora'] }];

const lastComponent = (path: string) => path.split(/[/\\]/).pop() || path;

export function SaveStep() {
  const projectName = useImportStore((s) => s.projectName);
  const error = useImportStore((s) => s.error);
  const savedPath = useProjectStore((s) => s.activeProject?.pagora_file_path ?? null);
  const settingsLoaded = useSettingsStore((s) => s.loaded);
  const connected = useSettingsStore((s) => s.providerConnected);
  const [busy, setBusy] = useState(false);
  const [configuring, setConfiguring] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const store = useImportStore.getState();
  const aiReady = settingsLoaded && connected;

  useEffect(() => {
    ensureSettingsLoaded();
  }, []);

  const choose = async () => {
    setBusy(true);
    setSaveError(null);
    try {
      const path = await windows()
        .saveDialog({ defaultPath: projectFileName(projectName.trim()), filters: PROJECT_FILTER })
        .catch(() => null);
      if (!path) return;
      clearProjectError();
      await saveProjectAs(path);
      // The store keeps a failed save as its error; it is shown here, not behind the wizard.
      const failure = projectError();
      if (failure) {
        setSaveError(failure);
        clearProjectError();
      }
    } finally {
      setBusy(false);
    }
  };

  const saved = Boolean(savedPath);
  return (
    <div className="import-step">
      <div className="import-step__scroll import-step__scroll--centred">
        {error && (
          <div className="import-banner import-banner--error" role="alert">
            <AlertTriangle size={16} aria-hidden="true" />
            <span className="import-banner__text">{error}</span>
            <button className="import-banner__dismiss" aria-label="Dismiss" onClick={() => store.setError(null)}>
              ×
            </button>
          </div>
        )}
        <HardDriveDownload className="import-step__icon" size={36} aria-hidden="true" />
        <h3 className="import-step__title">Save Your Project</h3>
        <p className="import-step__text">
          Choose where to save your <strong>.pagora</strong> project file. This is how you'll open your project in future.
        </p>
        {saved && savedPath ? (
          <p className="import-saved" title={savedPath}>
            <CheckCircle2 size={16} aria-hidden="true" />
            <span className="import-saved__name">{lastComponent(savedPath)}</span>
          </p>
        ) : (
          <button className="btn btn--primary" disabled={busy} onClick={() => void choose()}>
            {busy ? 'Saving...' : 'Choose Save Location'}
          </button>
        )}
        {saveError && (
          <p className="import-upload__error" role="alert">
            {saveError}
          </p>
        )}
        {saved && !aiReady && (
          <div className="import-banner import-banner--warning">
            <AlertTriangle size={16} aria-hidden="true" />
            <div className="import-banner__text">
              <strong className="import-banner__title">AI not configured</strong>
              <span>
                Entity extraction requires an AI provider. Set one up to extract characters, locations, items, and events from
                your manuscript.
              </span>
            </div>
            <button className="btn btn--small" onClick={() => setConfiguring(true)}>
              Configure AI
            </button>
          </div>
        )}
      </div>
      <footer className="import-step__footer">
        <button
          className="btn"
          disabled={!saved}
          onClick={() => {
            store.setFinaliseResult(ZERO_COUNTS);
            store.setStep('done');
          }}
        >
          Skip Analysis
        </button>
        <button className="btn btn--primary" disabled={!saved || !aiReady} onClick={() => store.setStep('extracting')}>
          Analyse Manuscript
        </button>
      </footer>
      {configuring && <HostedView name="aiSettingsModal" close={() => setConfiguring(false)} />}
    </div>
  );
}
