import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { useSettingsStore } from './settingsStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { AUTO_INDEX_DELAY_MS, flushIndexQueue, queueScenesForIndex, queuedSceneIds, resetIndexQueue } from './indexQueue';

// Long enough for a loaded two-core machine.
const WAIT = { timeout: 10_000 };

function setAutoIndex(on: boolean) {
  useSettingsStore.setState((state) => ({ settings: { ...state.settings, auto_index: on } }));
}

describe('auto-index queue', () => {
  let back: ReturnType<typeof fakeBackEnd>;
  let failing: Set<string>;

  beforeEach(() => {
    vi.useFakeTimers();
    resetIndexQueue();
    setAutoIndex(true);
    failing = new Set();
    back = fakeBackEnd({
      index_scene: (args) => {
        if (failing.has(args.sceneId as string)) throw { type: 'invalid', message: 'Invalid project: boom' };
        return { scene_id: args.sceneId, result: { type: 'indexed', chunks: 1 } };
      },
    });
  });
  afterEach(() => {
    resetIndexQueue();
    vi.useRealTimers();
    setTransport(null);
    vi.restoreAllMocks();
  });

  const indexed = () => back.calls.filter((c) => c.command === 'index_scene').map((c) => `${c.args.projectId}/${c.args.sceneId}`);

  it('sends each queued scene once, ten minutes after the last save, for the latest project', async () => {
    queueScenesForIndex('p1', ['s1', 's2']);
    await vi.advanceTimersByTimeAsync(AUTO_INDEX_DELAY_MS - 1000);
    queueScenesForIndex('p2', ['s2', 's3']);
    await vi.advanceTimersByTimeAsync(AUTO_INDEX_DELAY_MS - 1);
    expect(indexed()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(indexed()).toEqual(['p2/s1', 'p2/s2', 'p2/s3']), WAIT);
    expect(queuedSceneIds()).toEqual([]);
  });

  it('keeps the scenes queued while automatic indexing is off', async () => {
    setAutoIndex(false);
    queueScenesForIndex('p1', ['s1']);
    await flushIndexQueue();
    await vi.advanceTimersByTimeAsync(AUTO_INDEX_DELAY_MS);
    expect(indexed()).toEqual([]);
    expect(queuedSceneIds()).toEqual(['s1']);
    setAutoIndex(true);
    await flushIndexQueue();
    expect(indexed()).toEqual(['p1/s1']);
  });

  it('goes on after a failure, warns, and never runs two flushes at once', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    failing.add('s1');
    queueScenesForIndex('p1', ['s1', 's2']);
    const first = flushIndexQueue();
    queueScenesForIndex('p1', ['s3']);
    await flushIndexQueue();
    await first;
    expect(indexed()).toEqual(['p1/s1', 'p1/s2']);
    expect(warn.mock.calls[0][0]).toBe('[AutoIndex] Failed to index scene s1');
    expect(queuedSceneIds()).toEqual(['s3']);
    await flushIndexQueue();
    expect(indexed()).toEqual(['p1/s1', 'p1/s2', 'p1/s3']);
  });
});
