// The window's copy of the settings record and the outcome of the last provider status check.
import { create } from 'zustand';
import { errorMessage } from '../ipc';
import type { BalanceApiResp, ModelDetail, Settings } from './settingsTypes';
import { checkProviderStatus, getSettings, updateSettings } from '../ipc/calls';
import { SETTINGS_DEFAULTS } from '../ipc/calls';

/** The notice when a save is asked for before the settings have loaded. */
export const NOT_LOADED_TEXT = 'The settings have not been loaded, so nothing was saved.';

interface SettingsState {
  /** The working copy: the last loaded record with every change made in this window. */
  settings: Settings;
  /** What the back end last confirmed, by a load or a save; null until a load succeeds. */
  saved: Settings | null;
  /** A load has succeeded. Until then nothing can be saved. */
  loaded: boolean;
  /** The text of the last failed load, shown with a Retry. */
  loadError: string | null;
  loading: boolean;
  saving: boolean;
  checking: boolean;
  availableModels: string[];
  modelDetails: ModelDetail[];
  providerConnected: boolean;
  providerMessage: string;
  subscriptionBalance: BalanceApiResp | null;
  load(): Promise<void>;
  /** Merges the changes over the settings and writes the whole record; rejects with the failure's text. */
  save(changes: Partial<Settings>): Promise<void>;
  checkConnection(): Promise<void>;
}

/**
 * The record to write: this window's changes (what differs from what it last loaded or saved) over the stored
 * record, so a key another window saved since (an API key, say) is not written back with this window's old
 * value. When the stored record cannot be read, this window's record as it stands.
 */
async function overStoredRecord(merged: Settings, base: Settings | null): Promise<Settings> {
  let stored: Settings;
  try {
    stored = await getSettings();
  } catch {
    return merged;
  }
  const record: Record<string, unknown> = { ...stored };
  for (const [key, value] of Object.entries(merged)) {
    if (!base || value !== (base as unknown as Record<string, unknown>)[key]) record[key] = value;
  }
  return record as unknown as Settings;
}

/** The settings, the working copy and the provider's status. */
export const useSettingsStore = create<SettingsState>()((set, get) => ({
  settings: SETTINGS_DEFAULTS,
  saved: null,
  loaded: false,
  loadError: null,
  loading: false,
  saving: false,
  checking: false,
  availableModels: [],
  modelDetails: [],
  providerConnected: false,
  providerMessage: '',
  subscriptionBalance: null,

  async load() {
    set({ loading: true });
    try {
      const settings = await getSettings();
      set({ settings, saved: settings, loaded: true, loadError: null, loading: false });
    } catch (error) {
      // Keep whatever this window already holds; never pretend the interface's values are the author's.
      set({ loadError: errorMessage(error), loading: false });
      return;
    }
    void get().checkConnection();
  },

  async save(changes) {
    const merged: Settings = { ...get().settings, ...changes };
    set({ settings: merged });
    if (!get().loaded) {
      console.error('Failed to save settings:', NOT_LOADED_TEXT);
      throw NOT_LOADED_TEXT;
    }
    set({ saving: true });
    try {
      const record = await overStoredRecord(merged, get().saved);
      await updateSettings({ settings: record });
      // Keys another window saved meanwhile become this window's too, unless it changed more while saving.
      set(get().settings === merged ? { settings: record, saved: record } : { saved: record });
    } catch (error) {
      console.error('Failed to save settings:', error);
      throw errorMessage(error);
    } finally {
      set({ saving: false });
    }
  },

  async checkConnection() {
    set({ checking: true });
    try {
      const status = await checkProviderStatus();
      set({
        providerConnected: status.connected,
        availableModels: status.models ?? [],
        modelDetails: status.model_details ?? [],
        providerMessage: status.message ?? '',
        subscriptionBalance: status.subscription_balance ?? null,
      });
    } catch {
      set({
        providerConnected: false,
        availableModels: [],
        modelDetails: [],
        providerMessage: 'Failed to check provider status',
      });
    } finally {
      set({ checking: false });
    }
  },
}));
