// The author's appearance choices, kept under "pagora-preferences" as {"state", "version": 0}.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { isAccentId, isTheme, type AccentId, type FontId, type Theme } from './appearance';
import { actionsOf } from './storeActions';
import { textStorage } from './storage';

/** The storage key of the author's preferences. */
export const PREFERENCES_KEY = 'pagora-preferences';

/** The author's appearance and panel preferences. */
export interface Preferences {
  editorFont: FontId;
  editorFontSize: number;
  readerFont: FontId;
  readerFontSize: number;
  theme: Theme;
  accentColor: AccentId;
  hideChatPanel: boolean;
  showAiAuthorship: boolean;
}

interface PreferencesState extends Preferences {
  setEditorFont(font: FontId): void;
  setEditorFontSize(pixels: number): void;
  setReaderFont(font: FontId): void;
  setReaderFontSize(pixels: number): void;
  setTheme(theme: Theme): void;
  setAccentColor(accent: AccentId): void;
  setHideChatPanel(flag: boolean): void;
  setShowAiAuthorship(flag: boolean): void;
}

/** The preferences before the author has changed them. */
export const PREFERENCE_DEFAULTS: Preferences = {
  editorFont: 'serif',
  editorFontSize: 17,
  readerFont: 'serif',
  readerFontSize: 18,
  theme: 'dark',
  accentColor: 'orange',
  hideChatPanel: false,
  showAiAuthorship: false,
};

const FONTS = ['sans', 'serif', 'mono'];

function validPreferences(stored: unknown): Partial<Preferences> {
  if (!stored || typeof stored !== 'object') return {};
  const record = stored as Record<string, unknown>;
  const valid: Partial<Preferences> = {};
  const take = <K extends keyof Preferences>(key: K, ok: (value: unknown) => boolean) => {
    if (ok(record[key])) valid[key] = record[key] as Preferences[K];
  };
  const isFont = (value: unknown) => FONTS.includes(value as string);
  const isSize = (value: unknown) => typeof value === 'number' && Number.isFinite(value) && value > 0;
  const isFlag = (value: unknown) => typeof value === 'boolean';
  take('editorFont', isFont);
  take('editorFontSize', isSize);
  take('readerFont', isFont);
  take('readerFontSize', isSize);
  take('theme', isTheme);
  take('accentColor', isAccentId);
  take('hideChatPanel', isFlag);
  take('showAiAuthorship', isFlag);
  return valid;
}

/** The author's preferences, kept in storage and shared with the other windows. */
export const usePreferencesStore = create<PreferencesState>()(
  persist(
    (set) => ({
      ...PREFERENCE_DEFAULTS,
      setEditorFont: (editorFont) => set({ editorFont }),
      setEditorFontSize: (editorFontSize) => set({ editorFontSize }),
      setReaderFont: (readerFont) => set({ readerFont }),
      setReaderFontSize: (readerFontSize) => set({ readerFontSize }),
      setTheme: (theme) => set({ theme }),
      setAccentColor: (accentColor) => set({ accentColor }),
      setHideChatPanel: (hideChatPanel) => set({ hideChatPanel }),
      setShowAiAuthorship: (showAiAuthorship) => set({ showAiAuthorship }),
    }),
    {
      name: PREFERENCES_KEY,
      version: 0,
      storage: createJSONStorage(() => textStorage()),
      partialize: (state): Preferences => ({
        editorFont: state.editorFont,
        editorFontSize: state.editorFontSize,
        readerFont: state.readerFont,
        readerFontSize: state.readerFontSize,
        theme: state.theme,
        accentColor: state.accentColor,
        hideChatPanel: state.hideChatPanel,
        showAiAuthorship: state.showAiAuthorship,
      }),
      // Stored fields of the right kind win over the defaults; a record of another version is
      // ignored (no migration), and text that does not parse leaves the defaults.
      merge: (stored, current) => ({ ...current, ...validPreferences(stored) }),
    },
  ),
);

// For the pages: the store's actions and readers, run on its current state.
const preferenceAction = actionsOf(usePreferencesStore);

/** Sets the theme. */
export const setTheme = preferenceAction('setTheme');
/** Sets the accent colour. */
export const setAccentColor = preferenceAction('setAccentColor');
/** Hides or shows the chat panel on the pages that have one. */
export const setHideChatPanel = preferenceAction('setHideChatPanel');

/** The theme and accent chosen. */
export function heldAppearance(): Pick<Preferences, 'theme' | 'accentColor'> {
  const { theme, accentColor } = usePreferencesStore.getState();
  return { theme, accentColor };
}
