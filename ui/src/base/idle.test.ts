import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterPaint } from './idle';

describe('work after the next paint', () => {
  let frames: FrameRequestCallback[] = [];
  beforeEach(() => {
    frames = [];
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    Reflect.deleteProperty(document, 'hidden');
  });
  const frame = () => frames.splice(0).forEach((callback) => callback(performance.now()));
  const setHidden = (hidden: boolean) => Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });

  it('in a shown page waits for a late frame, then runs behind it', async () => {
    setHidden(false);
    let ran = 0;
    afterPaint(() => (ran += 1), 50);
    await vi.advanceTimersByTimeAsync(900);
    expect(ran).toBe(0);
    frame();
    await vi.waitFor(() => expect(ran).toBe(1));
    await vi.advanceTimersByTimeAsync(2000);
    expect(ran).toBe(1);
  });

  it.each([
    { name: 'a hidden page, after its wait', hidden: true, wait: 50 },
    { name: 'a shown page without frames, after a second', hidden: false, wait: 1000 },
  ])('runs in $name', async ({ hidden, wait }) => {
    setHidden(hidden);
    let ran = 0;
    afterPaint(() => (ran += 1), 50);
    await vi.advanceTimersByTimeAsync(wait - 1);
    expect(ran).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(ran).toBe(1);
    frame();
    await vi.advanceTimersByTimeAsync(2000);
    expect(ran).toBe(1);
  });

  it('never runs once cancelled', async () => {
    setHidden(false);
    let ran = 0;
    const cancel = afterPaint(() => (ran += 1), 50);
    cancel();
    frame();
    await vi.advanceTimersByTimeAsync(2000);
    expect(ran).toBe(0);
  });
});
