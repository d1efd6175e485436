// The desktop transport: the web view's script message handler "ipc" and callbacks the shell calls.
import { ChannelRouter, EventRouter, type Transport } from './transport';

interface DesktopBridge {
  answer(id: number, ok: boolean, value: unknown): void;
  channel(id: string, message: unknown): void;
  event(name: string, payload: unknown): void;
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

export function createDesktopTransport(): Transport {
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
  };

  return {
    invoke(command, args) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        post({ kind: 'invoke', id, cmd: command, args });
      });
    },
    async emit(event, payload) {
      post({ kind: 'emit', event, payload });
    },
    openChannel(receive) {
      return channels.open(receive);
    },
    closeChannel(id) {
      channels.close(id);
    },
    listen(event, handler) {
      return events.listen(event, handler);
    },
  };
}
