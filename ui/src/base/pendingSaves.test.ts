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
