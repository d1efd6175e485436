// Windows, dialogs, the clipboard and outside addresses. The desktop shell registers its own
// implementation with `setPlatform`; in a browser (serve mode) the in-page fallbacks below apply.
import { pageToken, windowLabel } from './address';
import { createDesktopPlatform, hasDesktopBridge } from './desktop';
import type { Platform } from './types';

export type { FileFilter, NativeTheme, Platform, UpdateEvent, UpdateInfo, WindowOptions } from './types';

function withToken(url: string, label: string): string {
  const here = new URL(window.location.href);
  const target = new URL(url.replace(/^index\.html/, '/'), here.origin);
  const token = pageToken();
  if (token) target.searchParams.set('token', token);
  target.searchParams.set('window', label);
  return target.toString();
}

/** Browser fallbacks: one window per tab, the page's own dialogs. */
const browserPlatform: Platform = {
  async listWindows() {
    return [windowLabel()];
  },
  async createWindow(label, options) {
    window.open(withToken(options.url, label), label, `width=${options.width},height=${options.height}`);
  },
  async focusWindow(label) {
    if (label === windowLabel()) window.focus();
  },
  async closeWindow(label) {
    if (label === windowLabel()) window.close();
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
