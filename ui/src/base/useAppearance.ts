// Keeps the document (and the native windows) in step with the appearance preferences.
import { useEffect } from 'react';
import { applyAccent, applyAiAuthorship, applyFonts, applyTheme } from './appearance';
import { announceTheme, applyNativeTheme } from './crossWindow';
import { usePreferencesStore } from './preferencesStore';

/** Applies the author's appearance preferences to the document while mounted. */
export function useAppearance(): void {
  const theme = usePreferencesStore((s) => s.theme);
  const accentColor = usePreferencesStore((s) => s.accentColor);
  const editorFont = usePreferencesStore((s) => s.editorFont);
  const editorFontSize = usePreferencesStore((s) => s.editorFontSize);
  const readerFont = usePreferencesStore((s) => s.readerFont);
  const readerFontSize = usePreferencesStore((s) => s.readerFontSize);
  const showAiAuthorship = usePreferencesStore((s) => s.showAiAuthorship);

  useEffect(() => {
    applyTheme(theme);
    void applyNativeTheme(theme);
    announceTheme();
  }, [theme]);

  useEffect(() => {
    applyAccent(accentColor);
    announceTheme();
  }, [accentColor]);

  useEffect(() => {
    applyFonts({ editorFont, editorFontSize, readerFont, readerFontSize });
  }, [editorFont, editorFontSize, readerFont, readerFontSize]);

  useEffect(() => applyAiAuthorship(showAiAuthorship), [showAiAuthorship]);
}
