import { afterEach, describe, expect, it, vi } from 'vitest';
import { exportDialogRequests } from './menuEvents';
import { useNavigationStore } from './navigationStore';
import { handleShortcut } from './shortcuts';

const press = (key: string, extra: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey: true, cancelable: true, ...extra });
  handleShortcut(event);
  return event;
};

afterEach(() => vi.useRealTimers());

describe('shortcuts', () => {
  it.each([['F'], ['f']])('Ctrl+Shift+%s on the Editor switches to the Workspace and opens its search 100 ms later', (key) => {
    vi.useFakeTimers();
    const opened = vi.fn();
    window.addEventListener('workspace-search-open', opened);
    useNavigationStore.getState().forceSetPage('editor');
    expect(press(key).defaultPrevented).toBe(true);
    expect(useNavigationStore.getState().currentPage).toBe('workspace');
    vi.advanceTimersByTime(99);
    expect(opened).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(opened).toHaveBeenCalledTimes(1);
    window.removeEventListener('workspace-search-open', opened);
  });

  it('on the Workspace it opens the search at once; Ctrl+Shift+E asks for the export dialog; no Shift does nothing', () => {
    const opened = vi.fn();
    const exported = vi.fn();
    window.addEventListener('workspace-search-open', opened);
    exportDialogRequests.addEventListener('open', exported);
    useNavigationStore.getState().forceSetPage('workspace');
    press('F', { metaKey: true, ctrlKey: false });
    expect(opened).toHaveBeenCalledTimes(1);
    press('E');
    expect(exported).toHaveBeenCalledTimes(1);
    expect(press('f', { shiftKey: false }).defaultPrevented).toBe(false);
    window.removeEventListener('workspace-search-open', opened);
    exportDialogRequests.removeEventListener('open', exported);
  });
});
