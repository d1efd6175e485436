import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PREFERENCE_DEFAULTS, PREFERENCES_KEY } from './preferencesStore';

async function freshStore(stored: string | null) {
  localStorage.clear();
  if (stored !== null) localStorage.setItem(PREFERENCES_KEY, stored);
  vi.resetModules();
  return (await import('./preferencesStore')).usePreferencesStore;
}

const fields = (state: object) => {
  const { editorFont, editorFontSize, readerFont, readerFontSize, theme, accentColor, hideChatPanel, showAiAuthorship } =
    state as typeof PREFERENCE_DEFAULTS;
  return { editorFont, editorFontSize, readerFont, readerFontSize, theme, accentColor, hideChatPanel, showAiAuthorship };
};

describe('preferencesStore', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));

  it.each([
    ['a fresh profile', null, PREFERENCE_DEFAULTS],
    ['text that is not JSON', 'not json', PREFERENCE_DEFAULTS],
    ['a record of version 1', JSON.stringify({ state: { theme: 'light' }, version: 1 }), PREFERENCE_DEFAULTS],
    ['only the theme', JSON.stringify({ state: { theme: 'light' }, version: 0 }), { ...PREFERENCE_DEFAULTS, theme: 'light' }],
    [
      'values of the wrong kind',
      JSON.stringify({ state: { theme: 'sepia', accentColor: 'teal', editorFontSize: 'big' }, version: 0 }),
      { ...PREFERENCE_DEFAULTS, accentColor: 'teal' },
    ],
  ])('%s', async (_name, stored, expected) => {
    const store = await freshStore(stored);
    expect(fields(store.getState())).toEqual(expected);
  });

  it('writes the whole record with version 0 on every change', async () => {
    const store = await freshStore(null);
    store.getState().setAccentColor('teal');
    expect(JSON.parse(localStorage.getItem(PREFERENCES_KEY)!)).toEqual({
      state: { ...PREFERENCE_DEFAULTS, accentColor: 'teal' },
      version: 0,
    });
  });
});
