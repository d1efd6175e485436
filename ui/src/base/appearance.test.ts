import { describe, expect, it } from 'vitest';
import { accentProperties, ACCENTS, applyAccent, applyAiAuthorship, applyFonts, applyTheme } from './appearance';

describe('accent colours', () => {
  it.each([
    ['orange', '#fe8300', '#fe6600', '254, 131, 0'],
    ['purple', '#8b5cf6', '#7c3aed', '139, 92, 246'],
    ['green', '#22c55e', '#16a34a', '34, 197, 94'],
    ['pink', '#ec4899', '#db2777', '236, 72, 153'],
    ['red', '#ef4444', '#dc2626', '239, 68, 68'],
    ['teal', '#2dd4bf', '#0d9488', '20, 184, 166'],
    ['blue', '#3b82f6', '#2563eb', '59, 130, 246'],
  ])('%s', (id, color, hover, rgb) => {
    expect(accentProperties(id)).toEqual({
      '--accent': color,
      '--accent-hover': hover,
      '--accent-rgb': rgb,
      '--accent-muted': `rgba(${rgb}, 0.15)`,
    });
  });

  it('keeps the table order and falls back to orange for an unknown id', () => {
    expect(ACCENTS.map((a) => a.id)).toEqual(['orange', 'purple', 'green', 'pink', 'red', 'teal', 'blue']);
    expect(accentProperties('magenta')['--accent']).toBe('#fe8300');
  });
});

describe('applying the preferences to the document', () => {
  it('sets the theme, the inline accent, the font properties and the authorship flag', () => {
    const root = document.createElement('div');
    applyTheme('light', root);
    applyAccent('teal', root);
    applyFonts({ editorFont: 'mono', editorFontSize: 17, readerFont: 'sans', readerFontSize: 18 }, root);
    applyAiAuthorship(true, root);
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.style.getPropertyValue('--accent')).toBe('#2dd4bf');
    expect(root.style.getPropertyValue('--accent-muted')).toBe('rgba(20, 184, 166, 0.15)');
    expect(root.style.getPropertyValue('--editor-font-family')).toBe("'IBM Plex Mono', 'Fira Code', monospace");
    expect(root.style.getPropertyValue('--reader-font-family')).toBe("'Inter', -apple-system, BlinkMacSystemFont, sans-serif");
    expect(root.style.getPropertyValue('--editor-font-size')).toBe('17px');
    expect(root.hasAttribute('data-show-ai-authorship')).toBe(true);
    applyAiAuthorship(false, root);
    expect(root.hasAttribute('data-show-ai-authorship')).toBe(false);
  });
});
