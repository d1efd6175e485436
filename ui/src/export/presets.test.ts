import { describe, expect, it } from 'vitest';
import { EXPORT_FONTS, EXPORT_PRESETS, matchPageSize, PAGE_SIZES } from './presets';

// Key | the eight presets in picker order; "" is the empty text.
const TABLE = `
pageWidth | 5.83 | 6 | 5.5 | 8.27 | 8.27 | 5.5 | 5.08 | 7
pageHeight | 8.27 | 9 | 8.5 | 11.69 | 11.69 | 8.5 | 7.8 | 10
marginTop | 0.8 | 0.75 | 0.6 | 1 | 1 | 0.6 | 0.6 | 0.8
marginBottom | 0.7 | 0.75 | 0.6 | 1 | 1 | 0.6 | 0.5 | 0.8
marginInside | 0.85 | 0.875 | 0.6 | 1 | 1 | 0.6 | 0.7 | 0.9
marginOutside | 0.6 | 0.5 | 0.6 | 1 | 1 | 0.6 | 0.5 | 0.7
mirrorMargins | true | true | false | false | false | false | true | true
fontFamily | "EB Garamond" | "EB Garamond" | "EB Garamond" | "EB Garamond" | "EB Garamond" | "EB Garamond" | "EB Garamond" | "EB Garamond"
fontSize | 11 | 11 | 11 | 12 | 12 | 11 | 10 | 16
lineSpacing | 1.3 | 1.3 | 1.4 | 2 | 1.5 | 1.4 | 1.2 | 1.5
firstLineIndent | 0.25 | 0.25 | 0.25 | 0.5 | 0.3 | 0 | 0.2 | 0.3
paragraphStyle | "indented" | "indented" | "indented" | "indented" | "indented" | "block" | "indented" | "indented"
chapterAlignment | "center" | "center" | "center" | "center" | "center" | "left" | "center" | "center"
chapterStartOn | "right-page" | "right-page" | "next-page" | "next-page" | "next-page" | "next-page" | "right-page" | "next-page"
sceneBreakText | "* * *" | "* * *" | "* * *" | "#" | "* * *" | "* * *" | "* * *" | "* * *"
sceneBreakSpacing | "normal" | "normal" | "normal" | "normal" | "normal" | "normal" | "normal" | "wide"
includeTitlePage | true | true | true | true | true | true | true | true
authorName | "" | "" | "" | "" | "" | "" | "" | ""
pageNumbers | "bottom-center" | "bottom-center" | "none" | "bottom-center" | "bottom-center" | "none" | "bottom-outside" | "bottom-center"
includeToc | true | true | true | false | false | true | true | true
titlePageAlignment | "center" | "center" | "center" | "center" | "center" | "center" | "center" | "center"
hyphenation | true | true | false | false | false | false | true | false
dropCaps | false | false | false | false | false | false | false | false
chapterNumberFormat | "none" | "none" | "none" | "none" | "none" | "none" | "none" | "none"
paragraphSpacing | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0
headingFontFamily | "" | "" | "" | "" | "" | "" | "" | ""`;

const rows = TABLE.trim()
  .split('\n')
  .map((line) => line.split('|').map((cell) => cell.trim()));

describe('export presets', () => {
  it('are the eight presets in picker order, each with the 26 settings in record order', () => {
    expect(EXPORT_PRESETS.map((preset) => preset.id)).toEqual([
      'print-book-trade',
      'amazon-kdp',
      'amazon-kdp-ebook',
      'standard-manuscript',
      'reading-copy',
      'ebook-digital',
      'print-book-mass-market',
      'large-print',
    ]);
    EXPORT_PRESETS.forEach((preset, column) => {
      expect(Object.keys(preset.settings)).toEqual(rows.map((row) => row[0]));
      for (const row of rows) {
        expect([preset.id, row[0], preset.settings[row[0] as keyof typeof preset.settings]]).toEqual([
          preset.id,
          row[0],
          JSON.parse(row[column + 1]),
        ]);
      }
    });
    expect(EXPORT_PRESETS[7]).toMatchObject({
      label: 'Large Print',
      description: 'Accessible large-print edition — bigger font, generous spacing, 7×10" trim',
    });
  });

  it('offer 15 page sizes and 20 fonts', () => {
    expect(PAGE_SIZES).toHaveLength(15);
    expect(EXPORT_FONTS).toHaveLength(20);
    expect(EXPORT_FONTS.find((font) => font.family === 'Source Serif 4')).toMatchObject({
      id: 'source-serif-4',
      label: 'Source Serif 4',
      category: 'serif',
    });
  });

  it.each([
    [6.14, 9.21, 'royal'],
    [6.2, 9.21, 'custom'],
    [5.5, 8.5, 'us-digest'],
    [5.83, 8.27, 'a5'],
    [6.04, 8.96, 'us-trade'],
    [6.06, 9, 'custom'],
  ])('shows %s × %s as %s', (width, height, id) => {
    expect(matchPageSize(width, height)).toBe(id);
  });
});
