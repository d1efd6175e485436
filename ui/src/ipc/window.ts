// Windows, dialogs, the clipboard and outside addresses. The desktop shell registers its own
// implementation with `setPlatform`; in a browser (serve mode) the in-page fallbacks below apply.
import { pageToken, windowLabel } from './address';
import { createDesktopPlatform, hasDesktopBridge, onDesktopClose } from './desktop';
import { fetchPageShell, sendingWhileLeaving } from './http';
import { CLOSING_EVENT, errorMessage, listen, projectClaims } from './index';
import type { PageShell, Platform } from './types';

export type {
  FileFilter,
  MenuEntry,
  NativeTheme,
  PageShell,
  Platform,
  Submenu,
  UpdateEvent,
  UpdateInfo,
  WindowOptions,
} from './types';

function withToken(url: string, label: string): string {
  const here = new URL(window.location.href);
  const target = new URL(url.replace(/^index\.html/, '/'), here.origin);
  const token = pageToken();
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

// The windows this page opened, by label, while they stay open.
const popups = new Map<string, Window>();
const openPopup = (label: string) => {
  const popup = popups.get(label);
  if (popup && !popup.closed) return popup;
  popups.delete(label);
  return null;
};

/** Browser fallbacks: one window per tab, the page's own dialogs. */
const browserPlatform: Platform = {
  pageShell: loadPageShell,
  async listWindows() {
    return [windowLabel(), ...[...popups.keys()].filter((label) => openPopup(label) !== null)];
  },
  async createWindow(label, options) {
    const popup = window.open(withToken(options.url, label), label, `width=${options.width},height=${options.height}`);
    if (popup) popups.set(label, popup);
  },
  async focusWindow(label) {
    if (label === windowLabel()) window.focus();
    else openPopup(label)?.focus();
  },
  async closeWindow(label) {
    if (label === windowLabel()) window.close();
    else openPopup(label)?.close();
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

/** Files dropped on the window from outside: full paths from the desktop shell, only names in a browser. */
export interface FileDrop {
  paths: string[];
  names: string[];
  /** The drop position in CSS pixels of the page. */
  x: number;
  y: number;
}

export const FILE_DROP_EVENT = 'pagora://file-drop';

const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/** Calls the handler for every drop of files on this window; answers the unsubscribe function. */
export function onFileDrop(handler: (drop: FileDrop) => void): () => void {
  if (hasDesktopBridge()) {
    return listen<{ paths?: string[]; x?: number; y?: number }>(FILE_DROP_EVENT, (payload) => {
      const paths = Array.isArray(payload?.paths) ? payload.paths.filter((path) => typeof path === 'string') : [];
      if (paths.length > 0) handler({ paths, names: paths.map(baseName), x: Number(payload.x) || 0, y: Number(payload.y) || 0 });
    });
  }
  const over = (event: DragEvent) => {
    if (event.dataTransfer?.types.includes('Files')) event.preventDefault();
  };
  const drop = (event: DragEvent) => {
    const files = event.dataTransfer?.files;
    if (!files || files.length === 0) return;
    event.preventDefault();
    handler({ paths: [], names: [...files].map((file) => file.name), x: event.clientX, y: event.clientY });
  };
  window.addEventListener('dragover', over);
  window.addEventListener('drop', drop);
  return () => {
    window.removeEventListener('dragover', over);
    window.removeEventListener('drop', drop);
  };
}

/** The desktop shell's drag-and-drop notice: files dragged over the window, gone again, or dropped with their paths. */
export interface DragDropEvent {
  type: 'over' | 'leave' | 'drop';
  paths: string[];
}

export const DRAG_DROP_EVENT = 'drag-drop';

/** Calls the handler for every "drag-drop" application event; answers the unsubscribe function. */
export function onDragDrop(handler: (event: DragDropEvent) => void): () => void {
  return listen<{ type?: unknown; paths?: unknown }>(DRAG_DROP_EVENT, (payload) => {
    const type = payload?.type;
    if (type !== 'over' && type !== 'leave' && type !== 'drop') return;
    const paths = Array.isArray(payload.paths) ? payload.paths.filter((path): path is string => typeof path === 'string') : [];
    handler({ type, paths });
  });
}

/** What a window does before it closes or its page unloads. */
export interface LeaveGuard {
  /** Writes every pending save; rejects with the failure's text. */
  flush(): Promise<void>;
  /** What the window writes before it closes or the program ends: the pending saves, then the project
   * file; rejects with the failure's text. The flush when not given. */
  close?(): Promise<void>;
  /** Whether a save is pending or failing. */
  pending(): boolean;
}

/**
 * Keeps the page's last words. In the desktop window the shell asks before it closes and waits for the
 * close. In a browser the page flushes whenever it is hidden or goes away, with requests that outlive
 * it, and asks before unloading while a save is pending or failing; when the server is asked to end, the
 * page closes as a window would and tells it. Answers the function that stops it.
 */
export function guardLeaving(guard: LeaveGuard): () => void {
  const close = guard.close ?? guard.flush;
  if (hasDesktopBridge()) return onDesktopClose(close);
  const stopClosing = listen(CLOSING_EVENT, () => {
    const claims = projectClaims();
    close().then(
      () => claims?.closed(true),
      (error: unknown) => claims?.closed(false, errorMessage(error)),
    ).catch((error) => console.error('Telling the server the page closed failed:', error));
  });
  const flushNow = () => {
    if (!guard.pending()) return;
    sendingWhileLeaving(() => guard.flush()).catch((error) => console.error('Saving before leaving failed:', error));
  };
  const hidden = () => {
    if (document.visibilityState === 'hidden') flushNow();
  };
  const beforeUnload = (event: BeforeUnloadEvent) => {
    if (!guard.pending()) return;
    flushNow();
    event.preventDefault();
    event.returnValue = '';
  };
  document.addEventListener('visibilitychange', hidden);
  window.addEventListener('pagehide', flushNow);
  window.addEventListener('beforeunload', beforeUnload);
  return () => {
    stopClosing();
    document.removeEventListener('visibilitychange', hidden);
    window.removeEventListener('pagehide', flushNow);
    window.removeEventListener('beforeunload', beforeUnload);
  };
}
