// Windows, dialogs, the clipboard and outside addresses. The desktop shell registers its own
// implementation with `setPlatform`; in a browser (serve mode) the in-page fallbacks below apply.
import { createDesktopPlatform, hasDesktopBridge } from './desktop';
import { fetchPageShell } from './http';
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

/** One entry of a menu of the native menu bar. */
export interface MenuEntry {
  /** "item": ours, a click sends the event named by its id; "standard": the platform's own (Copy…). */
  kind: 'item' | 'standard' | 'separator';
  id?: string;
  label?: string;
  /** "CmdOrCtrl+Shift+S", or empty. */
  shortcut?: string;
  enabled_at_start?: boolean;
}

export interface Submenu {
  label: string;
  items: MenuEntry[];
}

/** What a page without a native shell shows in its place. */
export interface PageShell {
  menu: Submenu[];
  /** The About dialog's text ("Pagora\nVersion 1.0.1"). */
  about: string;
  /** The folder the save dialog proposes; empty when unknown. */
  documents_dir: string;
}

export interface Platform {
  /** The menu and the rest that the page must show itself; null where the shell has a native menu. */
  pageShell(): Promise<PageShell | null>;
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

let pageShell: Promise<PageShell | null> | null = null;

function loadPageShell(): Promise<PageShell | null> {
  if (!pageShell) {
    pageShell = (fetchPageShell() as Promise<PageShell | null>).catch((error) => {
      pageShell = null;
      throw error;
    });
  }
  return pageShell;
}

export function isAbsolutePath(path: string): boolean {
  return path.startsWith('/');
}

/** `name` inside `folder`, unless it is absolute already or there is no folder. */
export function proposedPath(folder: string, name: string): string {
  if (!name || isAbsolutePath(name) || !folder) return name;
  return `${folder.replace(/\/+$/, '')}/${name}`;
}

export const PATH_PROMPT_REFUSED = 'A relative path is refused: enter the full path, beginning with "/".';

/** Asks for a full path until one is given (or the author cancels); a relative one is never answered. */
async function askFullPath(question: string, proposal: string): Promise<string | null> {
  let message = question;
  let suggested = proposal;
  for (;;) {
    const answer = window.prompt(message, suggested);
    if (!answer) return null;
    if (isAbsolutePath(answer)) return answer;
    const folder = (await loadPageShell().catch(() => null))?.documents_dir ?? '';
    message = `${question}\n${PATH_PROMPT_REFUSED}`;
    suggested = proposedPath(folder, answer);
  }
}

/** Browser fallbacks: one window per tab, the page's own dialogs. */
const browserPlatform: Platform = {
  pageShell: loadPageShell,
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
    const folder = (await loadPageShell().catch(() => null))?.documents_dir ?? '';
    return askFullPath('Save as (full path):', proposedPath(folder, options.defaultPath ?? ''));
  },
  async openDialog() {
    return askFullPath('Open file (full path):', '');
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
let platform: Platform = hasDesktopBridge()
  ? { ...browserPlatform, pageShell: async () => null, ...createDesktopPlatform() }
  : browserPlatform;

/** Installs the shell's implementation; members left out keep the browser fallback. */
export function setPlatform(next: Partial<Platform> | null): void {
  platform = next ? { ...browserPlatform, ...next } : browserPlatform;
}

/** The window, dialog and clipboard facilities of this run. */
export function windows(): Platform {
  return platform;
}
