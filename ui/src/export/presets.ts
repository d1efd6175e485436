// The built-in presets, page sizes and fonts of the export dialog.
import type { ExportSettings } from './types';

export interface ExportPreset {
  id: string;
  label: string;
  description: string;
  settings: ExportSettings;
}

/** In picker order; the first is the fallback wherever a preset is missing. */
export const EXPORT_PRESETS: ExportPreset[] = [
  {
    id: 'print-book-trade',
    label: 'Print Book (Trade)',
    description: 'Standard trade paperback — A5 page, serif font, traditional layout',
    settings: {
      pageWidth: 5.83,
      pageHeight: 8.27,
      marginTop: 0.8,
      marginBottom: 0.7,
      marginInside: 0.85,
      marginOutside: 0.6,
      mirrorMargins: true,
      fontFamily: 'EB Garamond',
      fontSize: 11,
      lineSpacing: 1.3,
      firstLineIndent: 0.25,
      paragraphStyle: 'indented',
      chapterAlignment: 'center',
      chapterStartOn: 'right-page',
      sceneBreakText: '* * *',
      sceneBreakSpacing: 'normal',
      includeTitlePage: true,
      authorName: '',
      pageNumbers: 'bottom-center',
      includeToc: true,
      titlePageAlignment: 'center',
      hyphenation: true,
      dropCaps: false,
      chapterNumberFormat: 'none',
      paragraphSpacing: 0,
      headingFontFamily: '',
    },
  },
  {
    id: 'amazon-kdp',
    label: 'Amazon KDP (Print)',
    description: 'Optimised for Amazon Kindle Direct Publishing — 6×9" trim, KDP-compliant margins and page numbers',
    settings: {
      pageWidth: 6,
      pageHeight: 9,
      marginTop: 0.75,
      marginBottom: 0.75,
      marginInside: 0.875,
      marginOutside: 0.5,
      mirrorMargins: true,
      fontFamily: 'EB Garamond',
      fontSize: 11,
      lineSpacing: 1.3,
      firstLineIndent: 0.25,
      paragraphStyle: 'indented',
      chapterAlignment: 'center',
      chapterStartOn: 'right-page',
      sceneBreakText: '* * *',
      sceneBreakSpacing: 'normal',
      includeTitlePage: true,
      authorName: '',
      pageNumbers: 'bottom-center',
      includeToc: true,
      titlePageAlignment: 'center',
      hyphenation: true,
      dropCaps: false,
      chapterNumberFormat: 'none',
      paragraphSpacing: 0,
      headingFontFamily: '',
    },
  },
  {
    id: 'amazon-kdp-ebook',
    label: 'Amazon KDP (Ebook)',
    description: 'EPUB optimised for Kindle — reflowable content, table of contents, minimal formatting',
    settings: {
      pageWidth: 5.5,
      pageHeight: 8.5,
      marginTop: 0.6,
      marginBottom: 0.6,
      marginInside: 0.6,
      marginOutside: 0.6,
      mirrorMargins: false,
      fontFamily: 'EB Garamond',
      fontSize: 11,
      lineSpacing: 1.4,
      firstLineIndent: 0.25,
      paragraphStyle: 'indented',
      chapterAlignment: 'center',
      chapterStartOn: 'next-page',
      sceneBreakText: '* * *',
      sceneBreakSpacing: 'normal',
      includeTitlePage: true,
      authorName: '',
      pageNumbers: 'none',
      includeToc: true,
      titlePageAlignment: 'center',
      hyphenation: false,
      dropCaps: false,
      chapterNumberFormat: 'none',
      paragraphSpacing: 0,
      headingFontFamily: '',
    },
  },
  {
    id: 'standard-manuscript',
    label: 'Standard Manuscript',
    description: 'Industry-standard format for publisher submissions — double-spaced, serif, wide margins',
    settings: {
      pageWidth: 8.27,
      pageHeight: 11.69,
      marginTop: 1,
      marginBottom: 1,
      marginInside: 1,
      marginOutside: 1,
      mirrorMargins: false,
      fontFamily: 'EB Garamond',
      fontSize: 12,
      lineSpacing: 2,
      firstLineIndent: 0.5,
      paragraphStyle: 'indented',
      chapterAlignment: 'center',
      chapterStartOn: 'next-page',
      sceneBreakText: '#',
      sceneBreakSpacing: 'normal',
      includeTitlePage: true,
      authorName: '',
      pageNumbers: 'bottom-center',
      includeToc: false,
      titlePageAlignment: 'center',
      hyphenation: false,
      dropCaps: false,
      chapterNumberFormat: 'none',
      paragraphSpacing: 0,
      headingFontFamily: '',
    },
  },
  {
    id: 'reading-copy',
    label: 'Reading Copy',
    description: 'Clean, comfortable layout for proofreading — generous spacing and wide margins',
    settings: {
      pageWidth: 8.27,
      pageHeight: 11.69,
      marginTop: 1,
      marginBottom: 1,
      marginInside: 1,
      marginOutside: 1,
      mirrorMargins: false,
      fontFamily: 'EB Garamond',
      fontSize: 12,
      lineSpacing: 1.5,
      firstLineIndent: 0.3,
      paragraphStyle: 'indented',
      chapterAlignment: 'center',
      chapterStartOn: 'next-page',
      sceneBreakText: '* * *',
      sceneBreakSpacing: 'normal',
      includeTitlePage: true,
      authorName: '',
      pageNumbers: 'bottom-center',
      includeToc: false,
      titlePageAlignment: 'center',
      hyphenation: false,
      dropCaps: false,
      chapterNumberFormat: 'none',
      paragraphSpacing: 0,
      headingFontFamily: '',
    },
  },
  {
    id: 'ebook-digital',
    label: 'Ebook / Digital',
    description: 'Optimised for screen reading — block paragraphs, no indentation',
    settings: {
      pageWidth: 5.5,
      pageHeight: 8.5,
      marginTop: 0.6,
      marginBottom: 0.6,
      marginInside: 0.6,
      marginOutside: 0.6,
      mirrorMargins: false,
      fontFamily: 'EB Garamond',
      fontSize: 11,
      lineSpacing: 1.4,
      firstLineIndent: 0,
      paragraphStyle: 'block',
      chapterAlignment: 'left',
      chapterStartOn: 'next-page',
      sceneBreakText: '* * *',
      sceneBreakSpacing: 'normal',
      includeTitlePage: true,
      authorName: '',
      pageNumbers: 'none',
      includeToc: true,
      titlePageAlignment: 'center',
      hyphenation: false,
      dropCaps: false,
      chapterNumberFormat: 'none',
      paragraphSpacing: 0,
      headingFontFamily: '',
    },
  },
  {
    id: 'print-book-mass-market',
    label: 'Print Book (Mass Market)',
    description: 'Compact format for mass-market paperbacks — B-format, tight margins',
    settings: {
      pageWidth: 5.08,
      pageHeight: 7.8,
      marginTop: 0.6,
      marginBottom: 0.5,
      marginInside: 0.7,
      marginOutside: 0.5,
      mirrorMargins: true,
      fontFamily: 'EB Garamond',
      fontSize: 10,
      lineSpacing: 1.2,
      firstLineIndent: 0.2,
      paragraphStyle: 'indented',
      chapterAlignment: 'center',
      chapterStartOn: 'right-page',
      sceneBreakText: '* * *',
      sceneBreakSpacing: 'normal',
      includeTitlePage: true,
      authorName: '',
      pageNumbers: 'bottom-outside',
      includeToc: true,
      titlePageAlignment: 'center',
      hyphenation: true,
      dropCaps: false,
      chapterNumberFormat: 'none',
      paragraphSpacing: 0,
      headingFontFamily: '',
    },
  },
  {
    id: 'large-print',
    label: 'Large Print',
    description: 'Accessible large-print edition — bigger font, generous spacing, 7×10" trim',
    settings: {
      pageWidth: 7,
      pageHeight: 10,
      marginTop: 0.8,
      marginBottom: 0.8,
      marginInside: 0.9,
      marginOutside: 0.7,
      mirrorMargins: true,
      fontFamily: 'EB Garamond',
      fontSize: 16,
      lineSpacing: 1.5,
      firstLineIndent: 0.3,
      paragraphStyle: 'indented',
      chapterAlignment: 'center',
      chapterStartOn: 'next-page',
      sceneBreakText: '* * *',
      sceneBreakSpacing: 'wide',
      includeTitlePage: true,
      authorName: '',
      pageNumbers: 'bottom-center',
      includeToc: true,
      titlePageAlignment: 'center',
      hyphenation: false,
      dropCaps: false,
      chapterNumberFormat: 'none',
      paragraphSpacing: 0,
      headingFontFamily: '',
    },
  },
];

export function findPreset(id: string): ExportPreset | undefined {
  return EXPORT_PRESETS.find((preset) => preset.id === id);
}

/** The preset of the id, else the first one. */
export function presetOrFirst(id: string): ExportPreset {
  return findPreset(id) ?? EXPORT_PRESETS[0];
}

export interface PageSize {
  id: string;
  label: string;
  width: number;
  height: number;
}

export const PAGE_SIZES: PageSize[] = [
  { id: 'pocket', label: 'Pocket (4.25 × 6.87")', width: 4.25, height: 6.875 },
  { id: 'mass-market', label: 'Mass Market (4.37 × 7")', width: 4.37, height: 7 },
  { id: 'b-format', label: 'B-format (129 × 198 mm)', width: 5.08, height: 7.8 },
  { id: 'us-digest', label: 'US Digest (5.5 × 8.5")', width: 5.5, height: 8.5 },
  { id: 'a5', label: 'A5 (148 × 210 mm)', width: 5.83, height: 8.27 },
  { id: 'us-trade', label: 'US Trade (6 × 9")', width: 6, height: 9 },
  { id: 'royal', label: 'Royal (6.14 × 9.21")', width: 6.14, height: 9.21 },
  { id: 'crown', label: 'Crown (5.31 × 8.46")', width: 5.31, height: 8.46 },
  { id: 'demy', label: 'Demy (5.5 × 8.5")', width: 5.5, height: 8.5 },
  { id: 'large-trade', label: 'Large Trade (7 × 10")', width: 7, height: 10 },
  { id: 'crown-quarto', label: 'Crown Quarto (189 × 246 mm)', width: 7.44, height: 9.69 },
  { id: 'a4', label: 'A4 (210 × 297 mm)', width: 8.27, height: 11.69 },
  { id: 'us-letter', label: 'US Letter (8.5 × 11")', width: 8.5, height: 11 },
  { id: 'square-sm', label: 'Square Small (7.5 × 7.5")', width: 7.5, height: 7.5 },
  { id: 'square-lg', label: 'Square Large (8.5 × 8.5")', width: 8.5, height: 8.5 },
];

export const CUSTOM_PAGE_SIZE = 'custom';

/** The first page size within 0.05 inches in both directions, else "custom". */
export function matchPageSize(width: number, height: number): string {
  const match = PAGE_SIZES.find((size) => Math.abs(size.width - width) < 0.05 && Math.abs(size.height - height) < 0.05);
  return match ? match.id : CUSTOM_PAGE_SIZE;
}

export type FontCategory = 'serif' | 'display' | 'sans-serif';

export interface ExportFont {
  id: string;
  label: string;
  family: string;
  category: FontCategory;
  description: string;
}

const FONT_ROWS: [string, FontCategory, string][] = [
  ['EB Garamond', 'serif', 'Classic, elegant, economical — the quintessential book font'],
  ['Crimson Pro', 'serif', 'Warm Garamond alternative, slightly wider'],
  ['Lora', 'serif', 'Contemporary editorial feel, great for ebooks'],
  ['Libre Baskerville', 'serif', 'Refined transitional serif, very readable'],
  ['Merriweather', 'serif', 'Generous and sturdy, excellent screen readability'],
  ['Source Serif 4', 'serif', 'Clean, modern, Adobe-quality open source'],
  ['PT Serif', 'serif', 'Neutral and robust, broad language support'],
  ['Spectral', 'serif', 'Sharp editorial feel, literary and modern'],
  ['Cormorant Garamond', 'serif', 'Tall and elegant, Renaissance character'],
  ['Alegreya', 'serif', 'Warm with calligraphic energy, great for fantasy'],
  ['Gentium Book Plus', 'serif', 'Academic, extensive language coverage'],
  ['Bitter', 'serif', 'Modern slab-serif, comfortable for non-fiction'],
  ['Noto Serif', 'serif', 'Universal coverage, every script on earth'],
  ['Playfair Display', 'display', 'High-contrast Didone, dramatic chapter headings'],
  ['Cinzel', 'display', 'Roman capitals, monumental and epic'],
  ['Cormorant', 'display', 'Elegant display weight, pairs beautifully with serif body text'],
  ['Inter', 'sans-serif', 'Clean and neutral, highly readable'],
  ['Open Sans', 'sans-serif', 'Friendly, neutral, professional'],
  ['Lato', 'sans-serif', 'Warm, semi-rounded, approachable'],
  ['Source Sans 3', 'sans-serif', 'Adobe companion to Source Serif, clean and technical'],
];

export const EXPORT_FONTS: ExportFont[] = FONT_ROWS.map(([family, category, description]) => ({
  id: family.toLowerCase().replace(/ /g, '-'),
  label: family,
  family,
  category,
  description,
}));

export function fontsOf(category: FontCategory): ExportFont[] {
  return EXPORT_FONTS.filter((font) => font.category === category);
}
