// Fixed tables of the appearance preferences and how they are applied to a document.

export type FontId = 'sans' | 'serif' | 'mono';
/** The colour scheme of the interface. */
export type Theme = 'dark' | 'light';
/** The accent colours the author can choose. */
export type AccentId = 'orange' | 'purple' | 'green' | 'pink' | 'red' | 'teal' | 'blue';

/** The CSS font stack of each font choice. */
export const FONT_STACKS: Record<FontId, string> = {
  sans: "'Inter', -apple-system, BlinkMacSystemFont, sans-serif",
  serif: "'Literata', Georgia, 'Times New Roman', serif",
  mono: "'IBM Plex Mono', 'Fira Code', monospace",
};

/** An accent colour: its id, label and shades. */
export interface Accent {
  id: AccentId;
  label: string;
  color: string;
  hover: string;
  rgb: string;
}

/** Every accent colour, in the order the Appearance tab offers them. */
export const ACCENTS: Accent[] = [
  { id: 'orange', label: 'Orange', color: '#fe8300', hover: '#fe6600', rgb: '254, 131, 0' },
  { id: 'purple', label: 'Purple', color: '#8b5cf6', hover: '#7c3aed', rgb: '139, 92, 246' },
  { id: 'green', label: 'Green', color: '#22c55e', hover: '#16a34a', rgb: '34, 197, 94' },
  { id: 'pink', label: 'Pink', color: '#ec4899', hover: '#db2777', rgb: '236, 72, 153' },
  { id: 'red', label: 'Red', color: '#ef4444', hover: '#dc2626', rgb: '239, 68, 68' },
  { id: 'teal', label: 'Teal', color: '#2dd4bf', hover: '#0d9488', rgb: '20, 184, 166' },
  { id: 'blue', label: 'Blue', color: '#3b82f6', hover: '#2563eb', rgb: '59, 130, 246' },
];

/** The window's background colour under each theme, shown before the page paints. */
export const WINDOW_BACKGROUND: Record<Theme, string> = { dark: '#1a1b26', light: '#ffffff' };

function accentById(id: string): Accent {
  return ACCENTS.find((accent) => accent.id === id) ?? ACCENTS[0];
}

/** Whether a stored value names a theme. */
export function isTheme(value: unknown): value is Theme {
  return value === 'dark' || value === 'light';
}

/** Whether a stored value names an accent colour. */
export function isAccentId(value: unknown): value is AccentId {
  return ACCENTS.some((accent) => accent.id === value);
}

/** The four inline accent properties; they override the theme's own accent. */
export function accentProperties(id: string): Record<string, string> {
  const accent = accentById(id);
  return {
    '--accent': accent.color,
    '--accent-hover': accent.hover,
    '--accent-rgb': accent.rgb,
    '--accent-muted': `rgba(${accent.rgb}, 0.15)`,
  };
}

/** Sets the theme on the document. */
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', theme);
}

/** Sets the accent colour's shades on the document. */
export function applyAccent(id: string, root: HTMLElement = document.documentElement): void {
  for (const [name, value] of Object.entries(accentProperties(id))) root.style.setProperty(name, value);
}

/** Sets the interface and prose fonts on the document. */
export function applyFonts(
  fonts: { editorFont: FontId; editorFontSize: number; readerFont: FontId; readerFontSize: number },
  root: HTMLElement = document.documentElement,
): void {
  root.style.setProperty('--editor-font-family', FONT_STACKS[fonts.editorFont] ?? FONT_STACKS.serif);
  root.style.setProperty('--reader-font-family', FONT_STACKS[fonts.readerFont] ?? FONT_STACKS.serif);
  root.style.setProperty('--editor-font-size', `${fonts.editorFontSize}px`);
  root.style.setProperty('--reader-font-size', `${fonts.readerFontSize}px`);
}

/** Shows or hides the mark on AI-written text. */
export function applyAiAuthorship(on: boolean, root: HTMLElement = document.documentElement): void {
  if (on) root.setAttribute('data-show-ai-authorship', '');
  else root.removeAttribute('data-show-ai-authorship');
}
