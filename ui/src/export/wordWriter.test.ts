import { unzipSync, strFromU8 } from 'fflate';
import { describe, expect, it } from 'vitest';
import { EXPORT_PRESETS } from './presets';
import type { ExportBookContent, ExportChapter, ExportSettings } from './types';
import { buildWordBytes, toWordUnits } from './wordWriter';

const SETTINGS: ExportSettings = { ...EXPORT_PRESETS[1].settings, includeTitlePage: false };

interface Shown {
  text: string;
  pageBreak: boolean;
  firstLine: string | null;
  italic: boolean;
  bold: boolean;
  size: string | null;
}

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';

/** The document's paragraphs as text with the properties the tests look at. */
async function paragraphs(content: ExportBookContent, settings: ExportSettings = SETTINGS) {
  const files = unzipSync(await buildWordBytes(content, settings));
  const xml = new DOMParser().parseFromString(strFromU8(files['word/document.xml']), 'application/xml');
  const body = xml.getElementsByTagNameNS(W, 'body')[0];
  const out: Shown[] = [];
  for (const p of Array.from(body.getElementsByTagNameNS(W, 'p'))) {
    const runs = Array.from(p.getElementsByTagNameNS(W, 'r'));
    const text = runs
      .map((run) =>
        Array.from(run.childNodes)
          .map((node) => {
            const element = node as Element;
            if (element.localName === 't') return element.textContent;
            if (element.localName === 'br' && !element.getAttributeNS(W, 'type')) return '\n';
            return '';
          })
          .join(''),
      )
      .join('');
    const breaks = Array.from(p.getElementsByTagNameNS(W, 'br')).some((br) => br.getAttributeNS(W, 'type') === 'page');
    const ind = p.getElementsByTagNameNS(W, 'ind')[0];
    const first = runs.find((run) => run.getElementsByTagNameNS(W, 't').length > 0);
    const flag = (name: string) => !!first && first.getElementsByTagNameNS(W, name).length > 0;
    const size = first?.getElementsByTagNameNS(W, 'sz')[0]?.getAttributeNS(W, 'val') ?? null;
    out.push({ text, pageBreak: breaks, firstLine: ind?.getAttributeNS(W, 'firstLine') ?? null, italic: flag('i'), bold: flag('b'), size });
  }
  return { out, files };
}

const book = (chapters: ExportChapter[], name = 'Tides'): ExportBookContent => ({ book_name: name, chapters });
const scene = (html: string, scene_type = 'none', name = 'Scene 1') => ({ name, html, scene_type });

describe('Word units', () => {
  it('turns inches, points and multiples into twips, half-points and 240ths', () => {
    const units = toWordUnits({
      ...SETTINGS,
      pageWidth: 6,
      pageHeight: 9,
      marginTop: 0.75,
      marginBottom: 0.75,
      marginInside: 0.875,
      marginOutside: 0.5,
      fontSize: 10.5,
      lineSpacing: 1.3,
      firstLineIndent: 0.25,
    });
    expect(units).toEqual({
      fontSize: 21,
      pageWidth: 8640,
      pageHeight: 12960,
      marginTop: 1080,
      marginBottom: 1080,
      marginLeft: 1260,
      marginRight: 720,
      firstLineIndent: 360,
      line: 312,
    });
  });

  it('writes the page, margins and the Normal style into the file', async () => {
    const { files } = await paragraphs(book([{ name: 'One', chapter_type: 'regular', scenes: [] }]));
    const document = strFromU8(files['word/document.xml']);
    expect(document).toMatch(/<w:pgSz w:w="8640" w:h="12960"/);
    expect(document).toMatch(/<w:pgMar w:top="1080" w:right="720" w:bottom="1080" w:left="1260"/);
    const styles = strFromU8(files['word/styles.xml']);
    expect(styles).toContain('w:styleId="Normal"');
    expect(styles).toContain('EB Garamond');
  });
});

describe('Word document', () => {
  it('starts with the first chapter when there is no title page, and breaks pages between items', async () => {
    const { out } = await paragraphs(
      book([
        { name: 'One', chapter_type: 'regular', scenes: [scene('<p>First</p><p>Second</p>'), scene('<p>Third</p>')] },
        { name: 'Two', chapter_type: 'regular', scenes: [] },
      ]),
    );
    expect(out.map((p) => [p.text, p.pageBreak, p.firstLine])).toEqual([
      ['One', false, null],
      ['First', false, null],
      ['Second', false, '360'],
      ['* * *', false, null],
      ['Third', false, null],
      ['', true, null],
      ['Two', false, null],
    ]);
    expect(out[0]).toMatchObject({ bold: true, size: '36' });
  });

  it('opens with the title page and the author, then breaks before the first item', async () => {
    const settings = { ...SETTINGS, includeTitlePage: true, authorName: 'Ada Quill' };
    const { out } = await paragraphs(book([{ name: 'One', chapter_type: 'regular', scenes: [] }]), settings);
    expect(out.map((p) => p.text)).toEqual(['', 'Tides', 'Ada Quill', '', 'One']);
    expect(out[1]).toMatchObject({ bold: true, size: '56' });
    expect(out[3].pageBreak).toBe(true);
    const bare = await paragraphs(book([]), { ...settings, authorName: '' });
    expect(bare.out.map((p) => p.text)).toEqual(['', 'Tides']);
  });

  it('maps blocks, lists, loose text and line breaks to paragraphs', async () => {
    const html =
      '<h2>Part</h2><p>After heading</p><blockquote><p>Quoted</p></blockquote><p>After <em>quote</em><br>line</p>' +
      '<ul><li>a</li><li>b</li></ul>loose text';
    const { out } = await paragraphs(book([{ name: 'One', chapter_type: 'regular', scenes: [scene(html)] }]));
    expect(out.slice(1).map((p) => [p.text, p.firstLine])).toEqual([
      ['Part', null],
      ['After heading', null],
      ['Quoted', null],
      ['After quote\nline', '360'],
      ['• a', null],
      ['• b', null],
      ['loose text', '360'],
    ]);
    expect(out[1]).toMatchObject({ bold: true, size: '30' });
    expect(out[3]).toMatchObject({ italic: true });
  });

  it('gives a blank scene its break, and matter pages their italic titles', async () => {
    const { out } = await paragraphs(
      book([
        {
          name: 'Front',
          chapter_type: 'front_matter',
          scenes: [
            scene('<p>For my mother</p>', 'dedication', 'Dedication'),
            scene('<p>Untitled page</p>'),
            scene('<p>The end notes</p>', 'afterword', 'Afterword'),
          ],
        },
        { name: 'One', chapter_type: 'regular', scenes: [scene('  '), scene('<p>Second</p>')] },
      ]),
    );
    expect(out.map((p) => p.text)).toEqual([
      'Dedication',
      'For my mother',
      '',
      'Untitled page',
      '',
      'One',
      '* * *',
      'Second',
      '',
      'Afterword',
      'The end notes',
    ]);
    expect(out[0]).toMatchObject({ italic: true, size: '28' });
  });
});

describe('Word structure other programs read', () => {
  it('sets the book title in Heading 1 and chapter and page titles in Heading 2, with title and author in the core properties', async () => {
    const settings = { ...SETTINGS, includeTitlePage: true, authorName: 'Ada Quill' };
    const content = book([
      { name: 'Front', chapter_type: 'front_matter', scenes: [scene('<p>For you</p>', 'dedication', 'Dedication')] },
      { name: 'One', chapter_type: 'regular', scenes: [scene('<h2>Inside</h2><p>日本語の行</p>')] },
      { name: 'Two', chapter_type: 'regular', scenes: [] },
    ]);
    const { files } = await paragraphs(content, settings);
    const xml = new DOMParser().parseFromString(strFromU8(files['word/document.xml']), 'application/xml');
    const styled = Array.from(xml.getElementsByTagNameNS(W, 'p'))
      .map((p) => [p.textContent, p.getElementsByTagNameNS(W, 'pStyle')[0]?.getAttributeNS(W, 'val') ?? null])
      .filter(([, style]) => style);
    // Headings inside a scene stay formatted text, so they divide no chapter.
    expect(styled).toEqual([
      ['Tides', 'Heading1'],
      ['Dedication', 'Heading2'],
      ['One', 'Heading2'],
      ['Two', 'Heading2'],
    ]);
    const styles = strFromU8(files['word/styles.xml']);
    expect(styles).toMatch(/w:styleId="Heading1"[\s\S]*?<w:name w:val="Heading 1"\/>/);
    expect(styles).toMatch(/w:styleId="Heading2"[\s\S]*?<w:name w:val="Heading 2"\/>/);
    const core = strFromU8(files['docProps/core.xml']);
    expect(core).toContain('<dc:title>Tides</dc:title>');
    expect(core).toContain('<dc:creator>Ada Quill</dc:creator>');
    expect(core).not.toContain('Un-named');
  });

  it('asks for the East Asian face in every run, and the chosen face for Latin text', async () => {
    const { files } = await paragraphs(book([{ name: 'One', chapter_type: 'regular', scenes: [scene('<p>日本語 and <b>text</b></p>')] }]));
    const xml = new DOMParser().parseFromString(strFromU8(files['word/document.xml']), 'application/xml');
    const fonts = Array.from(xml.getElementsByTagNameNS(W, 'rFonts'));
    expect(fonts.length).toBeGreaterThan(2);
    for (const font of fonts) {
      expect(font.getAttributeNS(W, 'ascii')).toBe('EB Garamond');
      expect(font.getAttributeNS(W, 'hAnsi')).toBe('EB Garamond');
      expect(font.getAttributeNS(W, 'eastAsia')).toBe('Noto Serif CJK JP');
    }
  });
});
