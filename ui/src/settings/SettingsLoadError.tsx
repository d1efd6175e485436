// Shown while the settings could not be loaded: nothing may be saved over the author's file.
import { useSettingsStore } from '../model/settingsStore';
import { loadSettings } from '../model/settingsActions';

export function SettingsLoadError() {
  const loadError = useSettingsStore((s) => s.loadError);
  const loading = useSettingsStore((s) => s.loading);
  return (
    <div className="error-screen" role="alert">
      <div className="error-screen__card">
        <div className="error-screen__icon">⚠</div>
        <h1 className="error-screen__title">Your settings could not be loaded</h1>
        <p className="error-screen__text">
          Pagora has not changed your settings file. Check the message below and try again.
        </p>
        <pre className="error-screen__message">{loadError}</pre>
        <div className="error-screen__actions">
          <button className="btn btn--primary" disabled={loading} onClick={() => void loadSettings()}>
            {loading ? 'Retrying…' : 'Retry'}
          </button>
        </div>
      </div>
    </div>
  );
}
