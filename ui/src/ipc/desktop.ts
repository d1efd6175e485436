// The desktop transport: the web view's script message handler "ipc" and callbacks the shell calls.
import { ChannelRouter, EventRouter } from './transport';
import type { Platform, Transport } from './types';

interface DesktopBridge {
  answer(id: number, ok: boolean, value: unknown): void;
  channel(id: string, message: unknown): void;
  event(name: string, payload: unknown): void;
  /** The shell asks before the window closes; true when the page will answer with a "flushed" message. */
  closeRequested?(): boolean;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: { postMessage(message: string): void } } };
    __pagoraIpc?: DesktopBridge;
  }
}

export function hasDesktopBridge(): boolean {
  return typeof window !== 'undefined' && !!window.webkit?.messageHandlers?.ipc;
}

interface Bridge {
  events: EventRouter;
  channels: ChannelRouter;
  post(message: object): void;
  /** Posts a message that the shell answers by id. */
  request(kind: 'invoke' | 'shell', fields: object): Promise<unknown>;
}

let bridge: Bridge | null = null;
// What the page writes before its window closes; none until the frame installs it.
let beforeClose: (() => Promise<void>) | null = null;

/** The one connection of this page to the shell, shared by the transport and the platform. */
function connect(): Bridge {
  if (bridge) return bridge;
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (v: unknown) => void }>();
  const events = new EventRouter();
  const channels = new ChannelRouter();
  let nextId = 1;
  const post = (message: object) => window.webkit!.messageHandlers!.ipc!.postMessage(JSON.stringify(message));

  window.__pagoraIpc = {
    answer(id, ok, value) {
      const waiting = pending.get(id);
      if (!waiting) return;
      pending.delete(id);
      if (ok) waiting.resolve(value);
      else waiting.reject(value);
    },
    channel(id, message) {
      channels.deliver(id, message);
    },
    event(name, payload) {
      events.deliver(name, payload);
    },
    closeRequested() {
      const flush = beforeClose;
      if (!flush) return false;
      flush().then(
        () => post({ kind: 'flushed', ok: true }),
        (error: unknown) => post({ kind: 'flushed', ok: false, error: typeof error === 'string' ? error : String(error) }),
      );
      return true;
    },
  };

  bridge = {
    events,
    channels,
    post,
    request(kind, fields) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        post({ kind, id, ...fields });
      });
    },
  };
  return bridge;
}

export function createDesktopTransport(): Transport {
  const shell = connect();
  return {
    invoke(command, args) {
      return shell.request('invoke', { cmd: command, args });
    },
    async emit(event, payload) {
      shell.post({ kind: 'emit', event, payload });
    },
    openChannel(receive) {
      return shell.channels.open(receive);
    },
    closeChannel(id) {
      shell.channels.close(id);
    },
    listen(event, handler) {
      return shell.events.listen(event, handler);
    },
  };
}

/**
 * Installs what the page writes before the shell closes its window: the window closes once it has
 * answered, and stays open when it fails. Answers the function that removes it.
 */
export function onDesktopClose(flush: () => Promise<void>): () => void {
  connect();
  beforeClose = flush;
  return () => {
    if (beforeClose === flush) beforeClose = null;
  };
}

/** The shell's own windows, native dialogs, clipboard and the system's browser. */
export function createDesktopPlatform(): Partial<Platform> {
  const call = (op: string, args: Record<string, unknown> = {}) => connect().request('shell', { op, args });
  return {
    async listWindows() {
      return (await call('window_labels')) as string[];
    },
    async createWindow(label, options) {
      await call('window_create', {
        label,
        url: options.url,
        title: options.title,
        width: options.width,
        height: options.height,
        minWidth: options.minWidth,
        minHeight: options.minHeight,
        resizable: options.resizable ?? true,
        center: options.center ?? false,
        theme: options.theme,
        backgroundColor: options.background,
      });
    },
    async focusWindow(label) {
      await call('window_focus', { label });
    },
    async closeWindow(label) {
      await call('window_close', { label });
    },
    async setWindowTheme(label, theme, background) {
      await call('window_set_theme', { label, theme });
      await call('window_set_background', { label, color: background });
    },
    async confirm(message, title) {
      return (await call('dialog_confirm', { message, title: title ?? 'Pagora' })) as boolean;
    },
    async saveDialog(options) {
      return (await call('dialog_save', { defaultPath: options.defaultPath, filters: options.filters ?? [] })) as string | null;
    },
    async openDialog(options) {
      return (await call('dialog_open', { filters: options.filters ?? [] })) as string | null;
    },
    async writeClipboard(text) {
      await call('clipboard_write', { text });
    },
    async openExternal(url) {
      await call('open_url', { url });
    },
  };
}
