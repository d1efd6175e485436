// The Settings page's AI tab: provider, connection, models, and the advanced per-provider settings.
// The tab holds the working copy of the settings that each of its sections edits, so it stays one component.
import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../ipc';
import { SETTINGS_DEFAULTS } from '../ipc/calls';
import {
  DEFAULT_MODELS,
  hardwareTiers,
  keyPrefix,
  modelsForProvider,
  providerLabel,
  SETTINGS_PROVIDERS,
  type ModelTriple,
} from '../model/catalogue';
import { AiConnectionSection } from './AiConnectionSection';
import { AiModelsSection } from './AiModelsSection';
import { EmbeddingSection } from './EmbeddingSection';
import { Checkbox, NumberField, settingLabel } from './fields';
import { useSettingsStore } from '../model/settingsStore';
import { checkProviderConnection, loadSettings, saveSettings, settingsLoaded, settingsLoading } from '../model/settingsActions';
import type { ProviderType, Settings, SystemInfo } from '../model/settingsTypes';
import { setHideChatPanel, usePreferencesStore } from '../base/preferencesStore';
import { getSystemInfo } from '../ipc/calls';

const modelsOf = (s: Settings): ModelTriple => ({
  generation_model: s.generation_model,
  router_model: s.router_model,
  summarise_model: s.summarise_model,
});

const NUM_CTX_OPTIONS: Array<[number, string]> = [
  [8192, '8k — minimal (saves memory)'],
  [16384, '16k — standard'],
  [24576, '24k — extended'],
  [32768, '32k — large'],
  [49152, '48k — very large'],
  [65536, '64k — maximum'],
];

const KEEP_ALIVE_OPTIONS: Array<[string, string]> = [
  ['5m', '5 minutes'],
  ['30m', '30 minutes (recommended)'],
  ['1h', '1 hour'],
  ['-1', 'Keep loaded indefinitely'],
];

export function AiTab() {
  const store = useSettingsStore();
  const saved = store.saved ?? store.settings;
  const [working, setWorking] = useState<Settings>(store.settings);
  const [dirty, setDirty] = useState(false);
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [system, setSystem] = useState<SystemInfo | null>(null);
  const remembered = useRef(new Map<ProviderType, ModelTriple>());
  const hideChatPanel = usePreferencesStore((s) => s.hideChatPanel);

  // The form follows what the back end confirmed (a load or a finished save), so its changes count as
  // unsaved until their save has succeeded.
  useEffect(() => {
    setWorking(saved);
    setDirty(false);
    remembered.current.set(saved.provider_type, modelsOf(saved));
  }, [saved]);

  useEffect(() => {
    if (!settingsLoaded() && !settingsLoading()) void loadSettings();
    else if (settingsLoaded()) void checkProviderConnection();
    getSystemInfo().then(setSystem, () => setSystem(null));
  }, []);

  const edit = (changes: Partial<Settings>) => {
    setWorking((current) => ({ ...current, ...changes }));
    setDirty(true);
  };

  const provider = working.provider_type;
  const providerChanged = provider !== saved.provider_type;
  const connected = store.providerConnected && !providerChanged;
  const offered = modelsForProvider(provider, store.availableModels);
  const aiOn = provider !== 'none';
  const prefix = keyPrefix(provider);
  const toolsOn = working.ollama_read_tools || working.ollama_write_tools;
  const generationDetail = store.modelDetails.find((d) => d.name === working.generation_model);
  const noToolModel = provider === 'ollama' && generationDetail !== undefined && !generationDetail.supports_tools;
  const blockSave = noToolModel && toolsOn;
  const showModels = aiOn && provider !== 'subscription' && !providerChanged && (connected || provider === 'ollama');
  const label = providerLabel(provider);

  const chooseProvider = (next: ProviderType) => {
    if (next === provider) return;
    remembered.current.set(provider, modelsOf(working));
    let models: ModelTriple | undefined = remembered.current.get(next);
    if (!models && next === 'ollama' && system?.is_apple_silicon && system.total_memory_bytes > 0) {
      models = hardwareTiers(system.total_memory_bytes, true).models;
    }
    models = models ?? DEFAULT_MODELS[next];
    edit({ provider_type: next, ...(models ?? {}) });
  };

  const saveAndCheck = async () => {
    setSaveError(null);
    try {
      await saveSettings(working);
      setDirty(false);
    } catch (error) {
      setDirty(true);
      setSaveError(`Failed to save settings: ${errorMessage(error)}`);
      return;
    }
    await checkProviderConnection();
  };

  const statusText = store.checking ? 'Connecting...' : providerChanged ? 'Save settings to connect' : store.providerMessage;
  const keyField = provider === 'open_ai' ? 'openai_api_key' : provider === 'anthropic' ? 'anthropic_api_key' : 'subscription_token';
  const connectButton = (
    <button
      className="btn btn--primary"
      disabled={store.checking || store.saving || working[keyField] === ''}
      onClick={() => void saveAndCheck()}
    >
      {store.checking ? 'Testing...' : connected ? 'Refresh' : 'Save & Test'}
    </button>
  );
  const balance = store.subscriptionBalance;

  return (
    <div className="settings-tab">
      <section className="settings-tab__section">
        <h2 className="settings-tab__title">AI Provider</h2>
        <p className="settings-tab__desc">Select which AI service to use for chat, routing, and embeddings.</p>
        <div className="settings-tab__cards">
          {SETTINGS_PROVIDERS.map((entry) => (
            <button
              key={entry.id}
              className={`option-card ${entry.id === provider ? 'option-card--active' : ''}`}
              aria-pressed={entry.id === provider}
              onClick={() => chooseProvider(entry.id)}
            >
              <span className="option-card__label">{entry.label}</span>
              <span className="option-card__desc">{entry.description}</span>
            </button>
          ))}
        </div>
        {providerChanged && (
          <p className="settings-tab__warning">Provider changed. Save and test the connection to load available models.</p>
        )}
      </section>

      {provider === 'none' && (
        <section className="settings-tab__section">
          <Checkbox
            label="Hide chat panel"
            description="Completely hides the AI chat button and panel from the interface. Uncheck this to access your conversation history."
            checked={hideChatPanel}
            onChange={(v) => setHideChatPanel(v)}
          />
        </section>
      )}

      {aiOn && (
        <AiConnectionSection
          provider={provider}
          working={working}
          edit={edit}
          checking={store.checking}
          connected={connected}
          statusText={statusText}
          saveAndCheck={saveAndCheck}
          connectButton={connectButton}
          balance={balance}
        />
      )}

      {showModels && (
        <AiModelsSection
          provider={provider}
          working={working}
          edit={edit}
          offered={offered}
          details={store.modelDetails}
          toolsOn={toolsOn}
          noToolModel={noToolModel}
        />
      )}

      {!showModels && aiOn && provider !== 'subscription' && (
        <section className="settings-tab__section">
          <h2 className="settings-tab__title">Models</h2>
          <p className="settings-tab__desc">
            {(provider === 'open_ai' || provider === 'anthropic') && working[keyField] === ''
              ? 'Add your API key above and test the connection to see available models.'
              : providerChanged
                ? 'Save settings and test the connection to load models for this provider.'
                : 'Connect to the provider to see available models.'}
          </p>
        </section>
      )}

      {aiOn && (
        <section className="settings-tab__section">
          <button
            className={`settings-tab__advanced ${advancedOpen ? 'settings-tab__advanced--open' : ''}`}
            aria-expanded={advancedOpen}
            onClick={() => setAdvancedOpen(!advancedOpen)}
          >
            <span className="settings-tab__chevron">▶</span> Advanced Settings
          </button>
          {advancedOpen && (
            <div className="settings-tab__advanced-body">
              <h3 className="settings-tab__subtitle">Retrieval</h3>
              <NumberField
                label={settingLabel('retrieval_k')}
                description="Number of relevant text chunks retrieved for context when generating responses."
                value={working.retrieval_k}
                min={1}
                max={20}
                onChange={(v) => edit({ retrieval_k: Math.round(v) })}
              />
              {prefix && (
                <>
                  <h3 className="settings-tab__subtitle">AI Tool Capabilities</h3>
                  <p className="settings-tab__desc">{`Control which tools the AI can use with ${label}. These settings are saved per provider.`}</p>
                  <Checkbox
                    label={settingLabel(`${prefix}_read_tools`)}
                    description="Allow the AI to look up characters, locations, items, read manuscript content, and search the project."
                    checked={working[`${prefix}_read_tools`]}
                    onChange={(v) => edit({ [`${prefix}_read_tools`]: v } as Partial<Settings>)}
                  />
                  <Checkbox
                    label={settingLabel(`${prefix}_write_tools`)}
                    description="Allow the AI to create characters, locations, items, write new scenes, and modify manuscript content. Changes always require your approval before being saved."
                    checked={working[`${prefix}_write_tools`]}
                    onChange={(v) => edit({ [`${prefix}_write_tools`]: v } as Partial<Settings>)}
                  />
                </>
              )}
              <EmbeddingSection working={working} saved={saved} edit={edit} />
              {prefix && (
                <>
                  <h3 className="settings-tab__subtitle">Agent Loop</h3>
                  <p className="settings-tab__desc">{`These limits control how many tool calls the AI can make per message with ${label}. Settings are saved independently for each provider.`}</p>
                  <NumberField
                    label={settingLabel(`${prefix}_max_read_turns`)}
                    description={`How many read/lookup tool calls per message (default ${SETTINGS_DEFAULTS[`${prefix}_max_read_turns`]}).`}
                    value={working[`${prefix}_max_read_turns`]}
                    min={1}
                    max={30}
                    onChange={(v) => edit({ [`${prefix}_max_read_turns`]: v } as Partial<Settings>)}
                  />
                  <NumberField
                    label={settingLabel(`${prefix}_max_write_turns`)}
                    description={`How many proposal/write tool calls per message (default ${SETTINGS_DEFAULTS[`${prefix}_max_write_turns`]}). Each proposal generates a card for you to accept or reject.`}
                    value={working[`${prefix}_max_write_turns`]}
                    min={1}
                    max={20}
                    onChange={(v) => edit({ [`${prefix}_max_write_turns`]: v } as Partial<Settings>)}
                  />
                  <Checkbox
                    label={settingLabel(`${prefix}_inject_story_bible`)}
                    description="Automatically include the full story bible (characters, items, timelines, knowledge entries) in the system prompt instead of relying on a tool call. Recommended for local models that may use too many tool calls to gather context."
                    checked={working[`${prefix}_inject_story_bible`]}
                    onChange={(v) => edit({ [`${prefix}_inject_story_bible`]: v } as Partial<Settings>)}
                  />
                  {prefix === 'ollama' && (
                    <>
                      <div className="settings-field">
                        <label className="settings-field__label" htmlFor="num-ctx">
                          {settingLabel('ollama_num_ctx')}
                        </label>
                        <select
                          id="num-ctx"
                          className="field__select"
                          value={working.ollama_num_ctx}
                          onChange={(e) => edit({ ollama_num_ctx: Number(e.target.value) })}
                        >
                          {NUM_CTX_OPTIONS.map(([value, text]) => (
                            <option key={value} value={value}>
                              {text}
                            </option>
                          ))}
                        </select>
                        <p className="settings-field__desc">
                          How much conversation context Ollama can use per message. Larger values let the AI see more of your
                          conversation history and book data, but require more RAM. If responses become very slow, try a
                          smaller value. Set automatically during setup based on your hardware.
                        </p>
                      </div>
                      <div className="settings-field">
                        <label className="settings-field__label" htmlFor="keep-alive">
                          {settingLabel('ollama_keep_alive')}
                        </label>
                        <select
                          id="keep-alive"
                          className="field__select"
                          value={working.ollama_keep_alive}
                          onChange={(e) => edit({ ollama_keep_alive: e.target.value })}
                        >
                          {KEEP_ALIVE_OPTIONS.map(([value, text]) => (
                            <option key={value} value={value}>
                              {text}
                            </option>
                          ))}
                        </select>
                        <p className="settings-field__desc">
                          How long the chat model stays loaded in memory after a request. Longer values mean faster responses
                          when you return to the AI after reading or editing, but use more memory while idle. If responses are
                          slow after a break, increase this value.
                        </p>
                      </div>
                    </>
                  )}
                </>
              )}
            </div>
          )}
        </section>
      )}

      <footer className="settings-tab__footer">
        <button
          className="btn btn--primary"
          disabled={!dirty || store.saving || blockSave}
          onClick={() => void saveAndCheck()}
        >
          {store.saving ? 'Saving...' : 'Save Settings'}
        </button>
        {saveError && (
          <span className="settings-tab__error" role="alert">
            {saveError}
          </span>
        )}
        {!saveError && dirty && !blockSave && <span className="settings-tab__unsaved">Unsaved changes</span>}
        {blockSave && (
          <span className="settings-tab__error">
            {`"${working.generation_model}" does not support tool calling. Please choose a different Chat Model or disable tool calling in Advanced Settings before saving.`}
          </span>
        )}
      </footer>
    </div>
  );
}
