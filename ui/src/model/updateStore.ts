// Release checks, the toast and the update dialog's state.
import { create } from 'zustand';
import { actionsOf } from '../base/storeActions';
import * as calls from '../ipc/calls';
import { errorMessage } from '../ipc';
import { windows, type UpdateInfo } from '../ipc/window';
import { compareVersions, isWindowsHost } from './version';
import { getAppVersion, getLatestRelease } from '../ipc/calls';

type DownloadState = 'idle' | 'checking' | 'downloading' | 'ready' | 'error';

interface UpdateState {
  updateAvailable: boolean;
  updateVersion: string | null;
  updateNotes: string | null;
  downloadProgress: number;
  downloadTotal: number;
  downloadState: DownloadState;
  manualOnly: boolean;
  error: string | null;
  lastChecked: number | null;
  showToast: boolean;
  showModal: boolean;
  checkForUpdates(options?: { silent?: boolean }): Promise<void>;
  downloadAndInstall(): Promise<void>;
  restartApp(): Promise<void>;
  dismissToast(): void;
  openModal(): void;
  closeModal(): void;
}

let currentUpdate: UpdateInfo | null = null;
// Hides the "latest version" toast; a later check or a dismissal replaces it.
let toastTimer: ReturnType<typeof setTimeout> | null = null;

function clearToastTimer(): void {
  if (toastTimer) clearTimeout(toastTimer);
  toastTimer = null;
}

/** The update found, its download and the notices about it. */
export const useUpdateStore = create<UpdateState>()((set, get) => ({
  updateAvailable: false,
  updateVersion: null,
  updateNotes: null,
  downloadProgress: 0,
  downloadTotal: 0,
  downloadState: 'idle',
  manualOnly: false,
  error: null,
  lastChecked: null,
  showToast: false,
  showModal: false,

  async checkForUpdates({ silent = true } = {}) {
    set({ downloadState: 'checking', error: null });
    try {
      const update = await windows().checkUpdate();
      set({ lastChecked: Date.now() });
      if (update) {
        currentUpdate = update;
        set({
          updateAvailable: true,
          updateVersion: update.version,
          updateNotes: update.body ?? null,
          downloadState: 'idle',
          showToast: true,
        });
        return;
      }
      try {
        const [running, latest] = await Promise.all([getAppVersion(), getLatestRelease()]);
        if (latest && compareVersions(running, latest) < 0) {
          set({ updateAvailable: true, updateVersion: latest, manualOnly: true, downloadState: 'idle', showToast: true });
          return;
        }
      } catch {
        // The web service is only a fallback; its failures stay silent.
      }
      set({ downloadState: 'idle', updateAvailable: false });
      if (!silent) {
        set({ showToast: true });
        clearToastTimer();
        toastTimer = setTimeout(() => {
          toastTimer = null;
          if (!get().updateAvailable) set({ showToast: false });
        }, 6000);
      }
    } catch (error) {
      console.error('Update check failed:', error);
      set({ downloadState: 'error', error: errorMessage(error) });
    }
  },

  async downloadAndInstall() {
    const update = currentUpdate;
    if (!update) return;
    set({ downloadState: 'downloading', downloadProgress: 0, downloadTotal: 0, error: null });
    try {
      const url = update.rawJson?.url;
      if (isWindowsHost() && typeof url === 'string') {
        await calls.installWindowsUpdate({ url, signature: update.rawJson.signature as string });
      } else {
        await windows().downloadAndInstallUpdate(update, (event) => {
          if (event.event === 'Started') set({ downloadTotal: event.data.contentLength ?? 0 });
          else if (event.event === 'Progress') set({ downloadProgress: get().downloadProgress + event.data.chunkLength });
          else set({ downloadState: 'ready' });
        });
      }
      set({ downloadState: 'ready' });
    } catch (error) {
      console.error('Update download failed:', error);
      set({ downloadState: 'error', error: errorMessage(error) });
    }
  },

  restartApp: () => windows().restartApp(),
  dismissToast: () => {
    clearToastTimer();
    set({ showToast: false });
  },
  openModal: () => set({ showModal: true, showToast: false }),
  closeModal: () => set({ showModal: false }),
}));

/** Asks whether a newer release is out. */
export const checkForUpdates = actionsOf(useUpdateStore)('checkForUpdates');
