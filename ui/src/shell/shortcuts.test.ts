import { afterEach, describe, expect, it, vi } from 'vitest';
import { registerCommand } from '../base/commands';
import { useNavigationStore } from '../base/navigationStore';
import { handleShortcut, startShortcuts } from './shortcuts';

const press = (key: string, extra: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey: true, cancelable: true, ...extra });
  handleShortcut(event);
  return event;
};

const stops: (() => void)[] = [];
afterEach(() => stops.splice(0).forEach((stop) => stop()));

describe('shortcuts', () => {
  it.each([['F'], ['f']])('Ctrl+Shift+%s on the Editor switches to the Workspace, whose search opens once it registers', (key) => {
    stops.push(startShortcuts());
    const opened = vi.fn();
    useNavigationStore.getState().forceSetPage('editor');
    expect(press(key).defaultPrevented).toBe(true);
    expect(useNavigationStore.getState().currentPage).toBe('workspace');
    expect(opened).not.toHaveBeenCalled();
    stops.push(registerCommand('workspace.openSearch', opened));
    expect(opened).toHaveBeenCalledTimes(1);
  });

  it('on the Workspace it opens the search at once; Ctrl+Shift+E asks for the export dialog; no Shift does nothing', () => {
    stops.push(startShortcuts());
    const opened = vi.fn();
    const exported = vi.fn();
    stops.push(registerCommand('workspace.openSearch', opened), registerCommand('export.openDialog', exported));
    useNavigationStore.getState().forceSetPage('workspace');
    press('F', { metaKey: true, ctrlKey: false });
    expect(opened).toHaveBeenCalledTimes(1);
    press('E');
    expect(exported).toHaveBeenCalledTimes(1);
    expect(press('f', { shiftKey: false }).defaultPrevented).toBe(false);
    expect(opened).toHaveBeenCalledTimes(1);
  });
});
