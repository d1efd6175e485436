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

describe("the served page's project claims", () => {
  it('are counted; a page unloading lets go as it leaves and claims nothing after, until it is shown again', async () => {
    const claims: Array<{ body: Record<string, unknown>; keepalive: boolean }> = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init?: RequestInit) => {
        if (String(url).includes('/ipc/project-claim')) claims.push({ body: JSON.parse(String(init?.body)), keepalive: init?.keepalive === true });
        return new Response(String(url).includes('/ipc/poll') ? '[]' : '{"holder":null}', { status: 200 });
      }),
    );
    const transport = createHttpTransport('main');
    const novel = { projectId: 'p1', filePath: '/f.pagora', name: 'Novel' };
    await transport.claims!.hold(novel);
    window.dispatchEvent(new Event('pagehide'));
    // A restore still running as the page goes claims nothing.
    expect(await transport.claims!.hold(novel)).toBeNull();
    window.dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true }));
    await transport.claims!.hold(novel);
    // Transports of earlier tests hear the page's events too: only this one's claims count.
    const own = () => claims.filter(({ body }) => body.client === claims[0].body.client);
    await vi.waitFor(() => expect(own()).toHaveLength(3));
    expect(own().map(({ body, keepalive }) => [body.sequence, body.projectId ?? null, keepalive])).toEqual([
      [1, 'p1', false],
      [2, null, true],
      [3, 'p1', false],
    ]);
  });
});
