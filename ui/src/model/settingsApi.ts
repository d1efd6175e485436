// Typed calls of the settings, system and model-pull commands.
import { Channel, invoke } from '../ipc';
import type { IndexProgress, IndexProjectResult, OllamaPullEvent, ProviderStatus, Settings, SystemInfo } from './settingsTypes';

export const getSettings = () => invoke<Settings>('get_settings');
export const updateSettings = (settings: Settings) => invoke<null>('update_settings', { settings });
export const checkProviderStatus = () => invoke<ProviderStatus>('check_provider_status');
export const getSystemInfo = () => invoke<SystemInfo>('get_system_info');
export const getAppVersion = () => invoke<string>('get_app_version');
/** The latest release the maker's web service names; null when nothing is known. */
export const getLatestRelease = () => invoke<string | null>('get_latest_release');

export function pullOllamaModel(model: string, baseUrl: string, onEvent: Channel<OllamaPullEvent>) {
  return invoke<null>('pull_ollama_model', { model, baseUrl, onEvent });
}

export function indexProject(projectId: string, force: boolean, onProgress: Channel<IndexProgress>) {
  return invoke<IndexProjectResult>('index_project', { projectId, force, onProgress });
}
