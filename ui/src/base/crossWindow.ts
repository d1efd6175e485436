// Windows of the application and the events they exchange: the project query's names and the theme sync.
import { bestEffort } from './bestEffort';
import { currentWindowLabel, emit, listen } from '../ipc';
import { windows } from '../ipc/window';
import { applyAccent, applyTheme, isAccentId, isTheme, WINDOW_BACKGROUND, type AccentId, type Theme } from './appearance';
import { usePreferencesStore } from './preferencesStore';

export const PROJECT_QUERY = 'pagora://project-query';
export const PROJECT_FOUND = 'pagora://project-found';
export const THEME_SYNC = 'pagora://theme-sync';

export interface ProjectQuery {
  projectId?: string;
  filePath?: string;
  requester: string;
  /** The asking page, when it names itself: tabs of a browser share the label "main". */
  page?: string;
}

interface ThemeSync {
  theme: Theme;
  accentColor: AccentId;
  source: string;
}

export { safeFileName } from './fileNames';

/** Sets the native theme and background of every window (or only this one when they cannot be listed). */
export async function applyNativeTheme(theme: Theme): Promise<void> {
  let labels: string[];
  try {
    labels = await windows().listWindows();
  } catch {
    labels = [currentWindowLabel()];
  }
  await Promise.all(
    labels.map((label) => bestEffort(`the theme of window ${label}`, windows().setWindowTheme(label, theme, WINDOW_BACKGROUND[theme]))),
  );
}

export function announceTheme(): void {
  const { theme, accentColor } = usePreferencesStore.getState();
  void bestEffort('announcing the theme to the other windows', emit(THEME_SYNC, { theme, accentColor, source: currentWindowLabel() } satisfies ThemeSync));
}

/** A frame window takes over the theme and accent that another window announces. */
export function followThemeSync(): () => void {
  const me = currentWindowLabel();
  return listen<ThemeSync>(THEME_SYNC, (sync) => {
    if (!sync || sync.source === me) return;
    const preferences = usePreferencesStore.getState();
    if (isTheme(sync.theme) && sync.theme !== preferences.theme) preferences.setTheme(sync.theme);
    if (isAccentId(sync.accentColor) && sync.accentColor !== preferences.accentColor) preferences.setAccentColor(sync.accentColor);
    const { theme, accentColor } = usePreferencesStore.getState();
    applyTheme(theme);
    applyAccent(accentColor);
    void bestEffort("the window frame's theme", windows().setWindowTheme(me, theme, WINDOW_BACKGROUND[theme]));
  });
}

/** A reference window applies every announced theme; it never announces one. */
export function referenceWindowThemeSync(): () => void {
  const me = currentWindowLabel();
  return listen<ThemeSync>(THEME_SYNC, (sync) => {
    if (!sync || !isTheme(sync.theme)) return;
    applyTheme(sync.theme);
    if (isAccentId(sync.accentColor)) applyAccent(sync.accentColor);
    void bestEffort("the window frame's theme", windows().setWindowTheme(me, sync.theme, WINDOW_BACKGROUND[sync.theme]));
  });
}

export function openNewWindow(): Promise<void> {
  const theme = usePreferencesStore.getState().theme;
  return windows()
    .createWindow(`window-${Date.now()}`, {
      url: 'index.html',
      title: 'Pagora',
      width: 1280,
      height: 800,
      minWidth: 960,
      minHeight: 600,
      theme,
      background: WINDOW_BACKGROUND[theme],
    })
    .catch((error) => console.error('Failed to create window:', error));
}

export function referenceWindowLabel(entityType: string, entityId: string): string {
  return `ref-${entityType}-${entityId}`.replace(/[^A-Za-z0-9_-]/g, '');
}

export function referenceWindowTitle(name: string, entityType: string): string {
  const kind = entityType === 'world_entry' ? 'World Building' : entityType.charAt(0).toUpperCase() + entityType.slice(1);
  return `${name} — ${kind} Reference`;
}

export async function openReferenceWindow(projectId: string, entityType: string, entityId: string, name: string) {
  const label = referenceWindowLabel(entityType, entityId);
  try {
    if ((await windows().listWindows()).includes(label)) {
      await bestEffort('bringing the reference window forward', windows().focusWindow(label));
      return;
    }
  } catch {
    // Open it as if none were open.
  }
  const theme = usePreferencesStore.getState().theme;
  const query = new URLSearchParams({ ref: '1', projectId, entityType, entityId });
  const large = entityType === 'world_entry';
  try {
    await windows().createWindow(label, {
      url: `index.html?${query.toString()}`,
      title: referenceWindowTitle(name, entityType),
      width: large ? 600 : 440,
      height: large ? 700 : 640,
      minWidth: 320,
      minHeight: 400,
      resizable: true,
      center: true,
      theme,
      background: WINDOW_BACKGROUND[theme],
    });
  } catch (error) {
    console.error('Failed to create reference window:', error);
  }
}

export async function closeReferenceWindows(): Promise<void> {
  try {
    const labels = await windows().listWindows();
    await Promise.all(labels.filter((label) => label.startsWith('ref-')).map((label) => bestEffort(`closing reference window ${label}`, windows().closeWindow(label))));
  } catch {
    // Nothing to close.
  }
}
