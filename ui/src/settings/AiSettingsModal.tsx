// A small dialog that sets up the AI provider for entity extraction without leaving the page.
import { useEffect, useRef, useState } from 'react';
import { useDialogFocus } from '../base/useDialogFocus';
import { errorMessage } from '../ipc';
import { DEFAULT_MODELS, modelsForProvider, SETTINGS_PROVIDERS } from '../model/catalogue';
import { settingShortLabel, StatusRow } from './fields';
import { ProviderField, type FieldClasses } from './ProviderField';
import { useSettingsStore } from '../model/settingsStore';
import { checkProviderConnection, ensureSettingsLoaded, saveSettings } from '../model/settingsActions';
import type { ProviderType, Settings } from '../model/settingsTypes';
import './settings.css';

const FIELD: FieldClasses = { field: 'ai-settings-modal__field', label: '', row: '', input: 'field__input' };
const MODEL_LABEL = settingShortLabel('summarise_model');

export function AiSettingsModal({ close }: { close(): void }) {
  const store = useSettingsStore();
  const [copy, setCopy] = useState<Settings>(store.settings);
  const [checking, setChecking] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(dialog, true, close);

  useEffect(() => setCopy(store.settings), [store.settings]);
  useEffect(() => {
    ensureSettingsLoaded();
  }, []);

  const saved = store.saved ?? store.settings;
  const provider = copy.provider_type;
  const providerChanged = provider !== saved.provider_type;
  const connected = store.providerConnected && !providerChanged;
  const offered = modelsForProvider(provider, store.availableModels);
  const showModel = !providerChanged && (connected || provider === 'ollama');
  const edit = (changes: Partial<Settings>) => setCopy({ ...copy, ...changes });

  const choose = (id: ProviderType) => setCopy((c) => ({ ...c, provider_type: id, ...(DEFAULT_MODELS[id] ?? {}) }));

  const saveAndTest = async () => {
    setSaving(true);
    setSaveError(null);
    try {
      await saveSettings(copy);
      setChecking(true);
      await checkProviderConnection();
    } catch (error) {
      setSaveError(`Failed to save settings: ${errorMessage(error)}`);
    } finally {
      setChecking(false);
      setSaving(false);
    }
  };

  const statusText = checking ? 'Connecting...' : providerChanged ? 'Save to connect' : store.providerMessage || 'Not connected';
  return (
    <div className="ai-settings-modal__backdrop" onClick={close}>
      <div
        ref={dialog}
        className="ai-settings-modal"
        role="dialog"
        aria-modal="true"
        aria-label="AI Settings"
        onClick={(e) => e.stopPropagation()}
      >
        <header className="ai-settings-modal__header">
          <h2 className="ai-settings-modal__title">AI Settings</h2>
          <button className="ai-settings-modal__close" aria-label="Close" onClick={close}>
            ×
          </button>
        </header>
        <p className="ai-settings-modal__intro">
          Choose your AI provider and configure connection settings. Entity extraction uses the <strong>Summarise model</strong>.
        </p>
        <div className="ai-settings-modal__cards">
          {SETTINGS_PROVIDERS.filter((p) => p.id !== 'none').map((entry) => (
            <button
              key={entry.id}
              className={`provider-card ${entry.id === provider ? 'provider-card--active' : ''}`}
              onClick={() => choose(entry.id)}
            >
              <span className="provider-card__label">{entry.label}</span>
              <span className="provider-card__desc">{entry.description}</span>
            </button>
          ))}
        </div>
        {provider === 'ollama' && (
          <ProviderField provider={provider} values={copy} edit={edit} classes={FIELD} />
        )}
        {(provider === 'open_ai' || provider === 'anthropic') && (
          <ProviderField
            provider={provider}
            values={copy}
            edit={edit}
            classes={FIELD}
            autoComplete="off"
            before={<small>Stored locally. Never sent to our servers.</small>}
          />
        )}
        <StatusRow checking={checking} connected={connected} text={statusText} />
        {showModel && (
          <div className="ai-settings-modal__field">
            <span>{MODEL_LABEL}</span>
            <small>Used for entity extraction and summaries.</small>
            {offered.length === 0 ? (
              <input
                className="field__input"
                aria-label={MODEL_LABEL}
                placeholder="Model name"
                value={copy.summarise_model}
                onChange={(e) => setCopy({ ...copy, summarise_model: e.target.value })}
              />
            ) : (
              <select
                className="field__select"
                aria-label={MODEL_LABEL}
                value={copy.summarise_model}
                onChange={(e) => offered.includes(e.target.value) && setCopy({ ...copy, summarise_model: e.target.value })}
              >
                {offered.map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
                {!offered.includes(copy.summarise_model) && (
                  <option value={copy.summarise_model}>{`${copy.summarise_model} (custom)`}</option>
                )}
              </select>
            )}
          </div>
        )}
        {saveError && (
          <p className="settings-tab__error" role="alert">
            {saveError}
          </p>
        )}
        <footer className="ai-settings-modal__footer">
          <button className="btn" onClick={close}>
            Cancel
          </button>
          <button className="btn btn--primary" disabled={saving} onClick={() => void saveAndTest()}>
            {saving ? 'Saving...' : 'Save & Test Connection'}
          </button>
        </footer>
      </div>
    </div>
  );
}
