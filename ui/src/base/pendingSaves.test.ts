import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { createHttpTransport } from '../ipc/http';
import { guardLeaving } from '../ipc/window';
import { invoke } from '../ipc';
import { flushPendingSaves, hasPendingSaves, keepLastWords, registerPendingSave, useCloseFailureStore } from './pendingSaves';

// Long enough for a loaded two-core machine.
const WAIT = { timeout: 10_000 };

const withdrawals: Array<() => void> = [];
const register = (...args: Parameters<typeof registerPendingSave>) => {
  const withdraw = registerPendingSave(...args);
  withdrawals.push(withdraw);
  return withdraw;
};

afterEach(() => {
  withdrawals.splice(0).forEach((withdraw) => withdraw());
  setTransport(null);
  vi.unstubAllGlobals();
  delete window.webkit;
  useCloseFailureStore.setState({ failure: null });
});

describe('the pending saves', () => {
  it('a flush starts every pending save before it returns, skips the clean ones and names every failure', async () => {
    const started: string[] = [];
    register({ flush: async () => void started.push('editor') });
    register({ flush: async () => void started.push('clean form'), pending: () => false });
    register({
      flush: () => {
        started.push('character');
        return Promise.reject('Database error: disk full');
      },
    });
    register({ flush: async () => false });
    expect(hasPendingSaves()).toBe(true);
    const flushing = flushPendingSaves();
    expect(started).toEqual(['editor', 'character']);
    await expect(flushing).rejects.toBe('Database error: disk full A save did not go through.');
  });

  it('a withdrawn save is neither pending nor flushed', async () => {
    const flush = vi.fn(async () => {});
    const withdraw = register({ flush });
    withdraw();
    expect(hasPendingSaves()).toBe(false);
    await flushPendingSaves();
    expect(flush).not.toHaveBeenCalled();
  });
});

describe('leaving a page in a browser', () => {
  /** The loopback transport over a fetch that records each call's command and keepalive flag. */
  function recordedFetch() {
    const sent: Array<{ cmd: string; keepalive: boolean }> = [];
    vi.stubGlobal('fetch', vi.fn(async (url: string, init?: RequestInit) => {
      if (String(url).includes('/ipc/invoke')) sent.push({ cmd: JSON.parse(String(init?.body)).cmd, keepalive: init?.keepalive === true });
      const body = String(url).includes('/ipc/poll') ? [] : { ok: true, value: null };
      return new Response(JSON.stringify(body), { status: 200 });
    }));
    setTransport(createHttpTransport('main'));
    return sent;
  }

  it('pagehide and a hidden page send the pending writes as requests that outlive the page; other calls stay plain', async () => {
    const sent = recordedFetch();
    let pending = true;
    const stop = guardLeaving({ pending: () => pending, flush: () => invoke('write_manuscript', {}).then(() => undefined) });
    await invoke('get_settings', {});
    window.dispatchEvent(new Event('pagehide'));
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    pending = false;
    window.dispatchEvent(new Event('pagehide'));
    await vi.waitFor(() => expect(sent).toHaveLength(3), WAIT);
    expect(sent).toEqual([
      { cmd: 'get_settings', keepalive: false },
      { cmd: 'write_manuscript', keepalive: true },
      { cmd: 'write_manuscript', keepalive: true },
    ]);
    stop();
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
  });

  it('asks before unloading only while a save is pending or failing', () => {
    recordedFetch();
    const failing = register({ flush: async () => Promise.reject('refused') });
    const stop = keepLastWords();
    const unload = () => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(unload()).toBe(true);
    failing();
    expect(unload()).toBe(false);
    stop();
  });
});

describe('closing the desktop window', () => {
  it('the page answers the shell once its saves are written, or with the failure, which it also shows', async () => {
    const posted: Array<Record<string, unknown>> = [];
    window.webkit = { messageHandlers: { ipc: { postMessage: (message: string) => void posted.push(JSON.parse(message)) } } };
    const stop = keepLastWords();
    let refuse = false;
    register({ flush: async () => (refuse ? Promise.reject('Invalid project: Book is locked') : undefined) });
    expect(window.__pagoraIpc?.closeRequested?.()).toBe(true);
    await vi.waitFor(() => expect(posted).toEqual([{ kind: 'flushed', ok: true }]), WAIT);
    refuse = true;
    window.__pagoraIpc?.closeRequested?.();
    await vi.waitFor(() => expect(posted[1]).toEqual({ kind: 'flushed', ok: false, error: 'Invalid project: Book is locked' }), WAIT);
    expect(useCloseFailureStore.getState().failure).toBe('Invalid project: Book is locked');
    stop();
    expect(window.__pagoraIpc?.closeRequested?.()).toBe(false);
  });
});

describe('closing the window or ending the program packs the project file after the saves', () => {
  const rows = [
    { name: 'both go through', pack: async () => {}, answer: { ok: true }, shown: null },
    { name: 'packing fails', pack: async () => Promise.reject('IO error: disk full'), answer: { ok: false, error: 'The project file was not written: IO error: disk full' }, shown: 'IO error: disk full' },
  ];
  it.each(rows)('in the desktop window: $name', async ({ pack, answer, shown }) => {
    const order: string[] = [];
    const posted: Array<Record<string, unknown>> = [];
    window.webkit = { messageHandlers: { ipc: { postMessage: (message: string) => void posted.push(JSON.parse(message)) } } };
    register({ flush: async () => void order.push('save') });
    const stop = keepLastWords(() => {
      order.push('pack');
      return pack();
    });
    let release: () => void = () => {};
    register({ flush: () => new Promise<void>((resolve) => (release = resolve)) });
    window.__pagoraIpc?.closeRequested?.();
    // The window says it is writing until it has.
    expect(useCloseFailureStore.getState().closing).toBe(true);
    release();
    await vi.waitFor(() => expect(posted).toEqual([{ kind: 'flushed', ...answer }]));
    expect(useCloseFailureStore.getState().closing).toBe(false);
    expect(order).toEqual(['save', 'pack']);
    expect(useCloseFailureStore.getState().failure).toBe(shown);
    expect(useCloseFailureStore.getState().fileFailed).toBe(shown !== null);
    stop();
  });

  it('a served page does the same when the server is asked to end, and tells it', async () => {
    const closed: unknown[] = [];
    const order: string[] = [];
    let deliver: (payload: unknown) => void = () => {};
    setTransport({
      invoke: async () => null,
      emit: async () => {},
      openChannel: () => 'c',
      closeChannel: () => {},
      listen: (event, handler) => {
        if (event === 'pagora://closing') deliver = handler;
        return () => {};
      },
      claims: { holder: async () => null, hold: async () => null, closed: async (ok, error) => void closed.push({ ok, error }) },
    });
    register({ flush: async () => void order.push('save') });
    const stop = keepLastWords(async () => void order.push('pack'));
    deliver({});
    await vi.waitFor(() => expect(closed).toEqual([{ ok: true, error: undefined }]));
    expect(order).toEqual(['save', 'pack']);
    stop();
  });
});
