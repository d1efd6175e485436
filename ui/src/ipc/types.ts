// The shapes the rest of the interface relies on: how calls travel (Transport) and what the window
// around the page offers (Platform). Types only, so every module of this folder can share them.

export type EventHandler = (payload: unknown) => void;

export interface Transport {
  /** Calls a command; resolves with its answer, rejects with its error value. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Sends an application-wide event to every window, this one included. */
  emit(event: string, payload: unknown): Promise<void>;
  /** Registers the receiver of a channel's messages; answers the id the back end is given. */
  openChannel(receive: (message: unknown) => void): string;
  closeChannel(id: string): void;
  /** Subscribes to an application-wide event. */
  listen(event: string, handler: EventHandler): () => void;
  /** How long another window's answer to an event may take to arrive (ms); 150 when not given. */
  answerWaitMs?: number;
  /** The back end's record of which page holds which project, where it keeps one (served pages). */
  claims?: ProjectClaims;
}

/** The page that holds a project, as the back end knows it. */
export interface ProjectHolder {
  window_label: string;
  name: string;
}

export interface ProjectClaim {
  projectId: string;
  filePath: string | null;
  name: string;
}

export interface ProjectClaims {
  /** Another page's claim on the project (by id or by file), or null. */
  holder(projectId: string | null, filePath: string | null): Promise<ProjectHolder | null>;
  /** Sets what this page holds (null lets go); answers another page's claim on the same project, or null. */
  hold(claim: ProjectClaim | null): Promise<ProjectHolder | null>;
  /** Tells the back end, when it is ending, that this page wrote what it owes (or why not). */
  closed(ok: boolean, error?: string): Promise<void>;
}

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
