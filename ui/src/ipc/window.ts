// Windows, dialogs, the clipboard and outside addresses. The desktop shell registers its own
// implementation with `setPlatform`; in a browser (serve mode) the in-page fallbacks below apply.
import { createDesktopPlatform, hasDesktopBridge } from './desktop';
import { currentWindowLabel } from './index';

export type NativeTheme = 'dark' | 'light';

export interface WindowOptions {
  /** Address inside the interface, such as "index.html?ref=1&…". */
  url: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  resizable?: boolean;
  center?: boolean;
  theme?: NativeTheme;
  background?: string;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** A release that the shell's updater found. */
export interface UpdateInfo {
  version: string;
  date?: string | null;
  body?: string | null;
  /** The release manifest as the update service sent it. */
  rawJson: Record<string, unknown>;
}

export type UpdateEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface Platform {
  /** Labels of every open window of the application. */
  listWindows(): Promise<string[]>;
  createWindow(label: string, options: WindowOptions): Promise<void>;
  focusWindow(label: string): Promise<void>;
  closeWindow(label: string): Promise<void>;
  /** Native title-bar theme and background colour of one window. */
  setWindowTheme(label: string, theme: NativeTheme, background: string): Promise<void>;
  /** Calls the handler whenever this window gains focus; answers the unsubscribe function. */
  onWindowFocus(handler: () => void): () => void;
  /** A yes/no question; answers true on yes. */
  confirm(message: string, title?: string): Promise<boolean>;
  saveDialog(options: { defaultPath?: string; filters?: FileFilter[] }): Promise<string | null>;
  openDialog(options: { filters?: FileFilter[] }): Promise<string | null>;
  writeClipboard(text: string): Promise<void>;
  openExternal(url: string): Promise<void>;
  /** Reloads the interface in this window; the back end keeps running. */
  reloadWindow(): void;
  /** Restarts the whole application. */
  restartApp(): Promise<void>;
  /** Asks the shell's updater for a newer release; null when there is none. */
  checkUpdate(): Promise<UpdateInfo | null>;
  /** Downloads and installs the release that checkUpdate answered. */
  downloadAndInstallUpdate(update: UpdateInfo, onEvent: (event: UpdateEvent) => void): Promise<void>;
}

function withToken(url: string, label: string): string {
  const here = new URL(window.location.href);
  const target = new URL(url.replace(/^index\.html/, '/'), here.origin);
  const token = here.searchParams.get('token') ?? sessionStorage.getItem('pagora-serve-token');
  if (token) target.searchParams.set('token', token);
  target.searchParams.set('window', label);
  return target.toString();
}

/** Browser fallbacks: one window per tab, the page's own dialogs. */
const browserPlatform: Platform = {
  async listWindows() {
    return [currentWindowLabel()];
  },
  async createWindow(label, options) {
    window.open(withToken(options.url, label), label, `width=${options.width},height=${options.height}`);
  },
  async focusWindow(label) {
    if (label === currentWindowLabel()) window.focus();
  },
  async closeWindow(label) {
    if (label === currentWindowLabel()) window.close();
  },
  async setWindowTheme() {},
  onWindowFocus(handler) {
    window.addEventListener('focus', handler);
    return () => window.removeEventListener('focus', handler);
  },
  async confirm(message) {
    return window.confirm(message);
  },
  async saveDialog(options) {
    return window.prompt('Save as (full path):', options.defaultPath ?? '') || null;
  },
  async openDialog() {
    return window.prompt('Open file (full path):', '') || null;
  },
  async writeClipboard(text) {
    await navigator.clipboard.writeText(text);
  },
  async openExternal(url) {
    window.open(url, '_blank', 'noopener');
  },
  reloadWindow() {
    window.location.reload();
  },
  async restartApp() {
    window.location.reload();
  },
  // A page in a browser has no updater of its own: only the web service's notice applies.
  async checkUpdate() {
    return null;
  },
  async downloadAndInstallUpdate() {
    throw 'Updates are installed from the desktop application.';
  },
};

// In the desktop window the shell answers; members it does not give keep the browser fallback.
let platform: Platform = hasDesktopBridge() ? { ...browserPlatform, ...createDesktopPlatform() } : browserPlatform;

/** Installs the shell's implementation; members left out keep the browser fallback. */
export function setPlatform(next: Partial<Platform> | null): void {
  platform = next ? { ...browserPlatform, ...next } : browserPlatform;
}

/** The window, dialog and clipboard facilities of this run. */
export function windows(): Platform {
  return platform;
}
