import { afterEach, describe, expect, it, vi } from 'vitest';
import { useNavigationStore } from '../base/navigationStore';
import { removeTour, startTour } from './Walkthrough';

afterEach(() => {
  removeTour();
  useNavigationStore.getState().forceSetPage('welcome');
  vi.useRealTimers();
});

describe('walkthrough', () => {
  it('a tour removed before its start delay never appears', async () => {
    vi.useFakeTimers();
    startTour();
    removeTour();
    await vi.advanceTimersByTimeAsync(1000);
    expect(document.querySelector('.driver-popover')).toBeNull();
  });

  it('a tour started and left running shows its first step', async () => {
    vi.useFakeTimers();
    startTour();
    await vi.advanceTimersByTimeAsync(1000);
    expect(document.querySelector('.driver-popover')).not.toBeNull();
  });
});
