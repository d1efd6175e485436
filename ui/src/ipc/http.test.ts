import { afterEach, describe, expect, it, vi } from 'vitest';
import { Channel, invoke, setTransport } from '.';
import { createHttpTransport } from './http';

afterEach(() => {
  setTransport(null);
  vi.unstubAllGlobals();
});

/**
 * A loopback server over a stubbed fetch: "stream" queues its channel messages for the page and answers
 * with the queue's count, as the served routes do; `holdPolls` keeps every poll waiting for good.
 */
function fakeServer(options: { holdPolls?: boolean } = {}) {
  let pushed = 0;
  let queue: unknown[] = [];
  const held = new Promise<void>(() => {});
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      if (String(url).includes('/ipc/poll')) {
        if (options.holdPolls) await held;
        const body = JSON.stringify(queue);
        queue = [];
        return new Response(body, { status: 200, headers: { 'X-Pagora-Through': String(pushed) } });
      }
      const { cmd, args } = JSON.parse(String(init?.body)) as { cmd: string; args: { onEvent?: string } };
      if (cmd !== 'stream') return new Response(JSON.stringify({ ok: true, value: 'plain' }));
      const id = String(args.onEvent).replace('__CHANNEL__:', '');
      for (const step of ['downloading', 'verifying', 'complete']) {
        queue.push({ kind: 'channel', id, message: step });
        pushed += 1;
      }
      return new Response(JSON.stringify({ ok: true, value: 'done' }), { headers: { 'X-Pagora-Through': String(pushed) } });
    }),
  );
  setTransport(createHttpTransport('main'));
}

describe('the served transport', () => {
  it("hands on a streaming call's answer only after every message it sent before answering", async () => {
    fakeServer();
    for (let run = 0; run < 3; run++) {
      const seen: unknown[] = [];
      const channel = new Channel((message) => seen.push(message));
      const value = await invoke('stream', { onEvent: channel });
      // What a page does when the call settles; nothing may be left for the closed channel.
      channel.close();
      expect([value, seen]).toEqual(['done', ['downloading', 'verifying', 'complete']]);
    }
  });

  it('answers a call without a channel while no poll comes back', async () => {
    fakeServer({ holdPolls: true });
    expect(await invoke('get_settings')).toBe('plain');
  });
});
