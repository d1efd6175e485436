import { afterEach, describe, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { pullModelsInOrder, type PullControl, type PullStatus } from './pullModels';

afterEach(() => setTransport(null));

const channelOf = (args: Record<string, unknown>) => (args.onEvent as { id: string }).id;

describe('pullModelsInOrder', () => {
  it('pulls one model after another and reports each event', async () => {
    const order: string[] = [];
    const back = fakeBackEnd({
      pull_ollama_model: async (args) => {
        order.push(`start ${args.model}`);
        const id = channelOf(args);
        back.channels.deliver(id, { type: 'progress', data: { model: args.model, status: '', total: 10, completed: 5 } });
        await new Promise((resolve) => setTimeout(resolve, 5));
        back.channels.deliver(id, { type: 'complete', data: { model: args.model } });
        order.push(`end ${args.model}`);
        return null;
      },
    });
    const seen: Array<[string, PullStatus]> = [];
    const control: PullControl = { run: 0, cancelled: false };
    const current = await pullModelsInOrder(['a', 'b'], '', control, (model, status) => seen.push([model, status]));
    expect(current).toBe(true);
    expect(order).toEqual(['start a', 'end a', 'start b', 'end b']);
    expect(seen.filter(([m]) => m === 'a').map(([, s]) => s.status)).toEqual([
      'Waiting...',
      'Starting download...',
      'Downloading...',
      'Installed',
    ]);
    expect(back.calls[0].args).toMatchObject({ model: 'a', baseUrl: 'http://localhost:11434' });
  });

  it('marks only the failed row with the failure message and goes on with the next', async () => {
    fakeBackEnd({
      pull_ollama_model: (args) => {
        if (args.model === 'a') throw { type: 'invalid', message: 'Invalid project: Ollama returned 404 Not Found — nope' };
        return null;
      },
    });
    const last = new Map<string, PullStatus>();
    await pullModelsInOrder(['a', 'b'], 'http://h:1', { run: 0, cancelled: false }, (m, s) => last.set(m, s));
    expect(last.get('a')).toMatchObject({
      status: 'Failed',
      done: true,
      error: 'Invalid project: Ollama returned 404 Not Found — nope',
    });
    expect(last.get('b')?.status).toBe('Starting download...');
  });

  it('a cancel during the first pull starts no second pull and ignores late events', async () => {
    const control: PullControl = { run: 0, cancelled: false };
    let finish: () => void = () => {};
    const back = fakeBackEnd({
      pull_ollama_model: (args) =>
        new Promise((resolve) => {
          finish = () => {
            back.channels.deliver(channelOf(args), { type: 'complete', data: { model: args.model } });
            resolve(null);
          };
        }),
    });
    const seen: string[] = [];
    const running = pullModelsInOrder(['a', 'b'], '', control, (m, s) => seen.push(`${m}:${s.status}`));
    await new Promise((resolve) => setTimeout(resolve, 0));
    control.cancelled = true;
    control.run++;
    finish();
    expect(await running).toBe(false);
    expect(back.calls.map((c) => c.args.model)).toEqual(['a']);
    expect(seen).not.toContain('a:Installed');
  });
});
