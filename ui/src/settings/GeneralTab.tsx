// The Settings page's General tab: fonts, version and updates, feedback.
import { useEffect, useState } from 'react';
import { FONT_STACKS, type FontId } from '../base/appearance';
import { usePreferencesStore } from '../base/preferencesStore';
import { windows } from '../ipc/window';
import { useUpdateStore } from '../model/updateStore';
import { MAKER_SITE } from '../model/catalogue';
import { getAppVersion } from '../ipc/calls';

const FONT_CHOICES: Array<{ id: FontId; label: string }> = [
  { id: 'sans', label: 'Sans-Serif (Inter)' },
  { id: 'serif', label: 'Serif (Literata)' },
  { id: 'mono', label: 'Monospace (IBM Plex Mono)' },
];

function FontChooser(props: {
  title: string;
  description: string;
  font: FontId;
  size: number;
  min: number;
  max: number;
  onFont(font: FontId): void;
  onSize(size: number): void;
}) {
  return (
    <section className="settings-tab__section">
      <h2 className="settings-tab__title">{props.title}</h2>
      <p className="settings-tab__desc">{props.description}</p>
      <div className="settings-tab__cards settings-tab__cards--three" role="radiogroup" aria-label={props.title}>
        {FONT_CHOICES.map((choice) => (
          <button
            key={choice.id}
            role="radio"
            aria-checked={props.font === choice.id}
            className={`option-card font-card ${props.font === choice.id ? 'option-card--active' : ''}`}
            onClick={() => props.onFont(choice.id)}
          >
            <span className="option-card__label">{choice.label}</span>
            <span className="font-card__sample" style={{ fontFamily: FONT_STACKS[choice.id] }}>
              The quick brown fox jumps over the lazy dog.
            </span>
          </button>
        ))}
      </div>
      <label className="settings-field__slider">
        <span>{`Font size: ${props.size}px`}</span>
        <input
          type="range"
          min={props.min}
          max={props.max}
          step={1}
          value={props.size}
          onChange={(e) => props.onSize(Number(e.target.value))}
        />
      </label>
    </section>
  );
}

export function GeneralTab() {
  const prefs = usePreferencesStore();
  const update = useUpdateStore();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    getAppVersion().then(setVersion, () => setVersion(null));
  }, []);
  const open = (path: string) => void windows().openExternal(`${MAKER_SITE}${path}`);
  return (
    <div className="settings-tab">
      <FontChooser
        title="Editor Font"
        description="Choose the typeface and size for the writing editor."
        font={prefs.editorFont}
        size={prefs.editorFontSize}
        min={12}
        max={24}
        onFont={prefs.setEditorFont}
        onSize={prefs.setEditorFontSize}
      />
      <FontChooser
        title="Reader Font"
        description="Choose the typeface and size for the reading view."
        font={prefs.readerFont}
        size={prefs.readerFontSize}
        min={14}
        max={28}
        onFont={prefs.setReaderFont}
        onSize={prefs.setReaderFontSize}
      />
      <section className="settings-tab__section">
        <h2 className="settings-tab__title">About</h2>
        <div className="settings-field settings-field--inline">
          <span className="settings-field__label">Version</span>
          <span className="settings-tab__version">Pagora v{version ?? '…'}</span>
        </div>
        {update.lastChecked !== null && (
          <p className="settings-field__desc">{`Last checked: ${new Date(update.lastChecked).toLocaleString()}`}</p>
        )}
        {update.updateAvailable && update.updateVersion ? (
          <button className="btn btn--primary" onClick={update.openModal}>
            {`Install v${update.updateVersion}`}
          </button>
        ) : (
          <button
            className="btn"
            disabled={update.downloadState === 'checking'}
            onClick={() => void update.checkForUpdates({ silent: false })}
          >
            {update.downloadState === 'checking' ? 'Checking…' : 'Check for Updates'}
          </button>
        )}
        {update.downloadState === 'error' && update.error && <p className="settings-tab__error">{update.error}</p>}
      </section>
      <section className="settings-tab__section">
        <h2 className="settings-tab__title">Feedback &amp; Support</h2>
        <p className="settings-tab__desc">Found a bug, have a feature idea, or just want to say hello? We read everything.</p>
        <div className="settings-field__row">
          <button className="btn" onClick={() => open('/feedback')}>
            Send Feedback
          </button>
          <button className="btn" onClick={() => open('/docs')}>
            Getting Started Guide
          </button>
        </div>
      </section>
    </div>
  );
}
