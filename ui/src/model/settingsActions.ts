// The settings as the pages use them: the settings store's actions and readers, run on its current state.
import { actionsOf } from '../base/storeActions';
import { useSettingsStore } from './settingsStore';
import type { Settings } from './settingsTypes';

const store = () => useSettingsStore.getState();
const action = actionsOf(useSettingsStore);

export const loadSettings = action('load');
export const saveSettings = action('save');
export const checkProviderConnection = action('checkConnection');

/** Reads the settings when no load has succeeded and none is running. */
export function ensureSettingsLoaded() {
  const settings = store();
  if (!settings.loaded && !settings.loading) void settings.load();
}

/** The working copy of the settings. */
export const heldSettings = (): Settings => store().settings;
export const settingsLoaded = (): boolean => store().loaded;
export const settingsLoading = (): boolean => store().loading;
/** The provider answered the last status check. */
export const providerIsConnected = (): boolean => store().providerConnected;
