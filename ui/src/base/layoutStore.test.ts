import { beforeEach, describe, expect, it, vi } from 'vitest';
import { LAYOUT_KEY, readLayout } from './layoutStore';

describe('the layout record', () => {
  it.each([
    ['nothing stored', null, { sceneContextOpen: false, chatPanelOpen: false, chatPanelWidth: 360 }],
    ['text that is not JSON', '{oops', { sceneContextOpen: false, chatPanelOpen: false, chatPanelWidth: 360 }],
    ['an array', '[1,2]', { sceneContextOpen: false, chatPanelOpen: false, chatPanelWidth: 360 }],
    ['a width of 900', '{"chatPanelWidth":900}', { sceneContextOpen: false, chatPanelOpen: false, chatPanelWidth: 640 }],
    ['a width of 120', '{"chatPanelWidth":120}', { sceneContextOpen: false, chatPanelOpen: false, chatPanelWidth: 300 }],
    ['one member', '{"chatPanelOpen":true}', { sceneContextOpen: false, chatPanelOpen: true, chatPanelWidth: 360 }],
    ['members of the wrong type', '{"chatPanelOpen":"yes","chatPanelWidth":"wide"}', { sceneContextOpen: false, chatPanelOpen: false, chatPanelWidth: 360 }],
  ])('%s', (_name, text, expected) => {
    expect(readLayout(text)).toEqual(expected);
  });
});

describe('layoutStore', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it('reads the stored record when created and writes exactly three members on each change', async () => {
    localStorage.setItem(LAYOUT_KEY, '{"chatPanelWidth":900,"sceneContextOpen":true,"extra":1}');
    const { useLayoutStore } = await import('./layoutStore');
    expect(useLayoutStore.getState().chatPanelWidth).toBe(640);
    expect(useLayoutStore.getState().sceneContextOpen).toBe(true);
    useLayoutStore.getState().toggleChatPanel();
    expect(JSON.parse(localStorage.getItem(LAYOUT_KEY)!)).toEqual({
      sceneContextOpen: true,
      chatPanelOpen: true,
      chatPanelWidth: 640,
    });
    useLayoutStore.getState().setChatPanelWidth(10);
    expect(useLayoutStore.getState().chatPanelWidth).toBe(300);
    expect(JSON.parse(localStorage.getItem(LAYOUT_KEY)!).chatPanelWidth).toBe(300);
  });

  it('works in memory when local storage refuses every use', async () => {
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('refused');
    });
    const { useLayoutStore } = await import('./layoutStore');
    expect(() => useLayoutStore.getState().setChatPanelOpen(true)).not.toThrow();
    expect(useLayoutStore.getState().chatPanelOpen).toBe(true);
    spy.mockRestore();
  });
});
