// The settings as the pages use them: the settings store's actions and readers, run on its current state.
import { actionsOf } from '../base/storeActions';
import { useSettingsStore } from './settingsStore';
import type { Settings } from './settingsTypes';

const store = () => useSettingsStore.getState();
const action = actionsOf(useSettingsStore);

/** Reads the settings. */
export const loadSettings = action('load');
/** Stores changed settings; answers whether they were stored. */
export const saveSettings = action('save');
/** Asks the provider whether it answers. */
export const checkProviderConnection = action('checkConnection');

/** Reads the settings when no load has succeeded and none is running. */
export function ensureSettingsLoaded() {
  const settings = store();
  if (!settings.loaded && !settings.loading) void settings.load();
}

/** The working copy of the settings. */
export const heldSettings = (): Settings => store().settings;
/** Whether a load of the settings has succeeded. */
export const settingsLoaded = (): boolean => store().loaded;
/** Whether a load of the settings is running. */
export const settingsLoading = (): boolean => store().loading;
/** The provider answered the last status check. */
export const providerIsConnected = (): boolean => store().providerConnected;
