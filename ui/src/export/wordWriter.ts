// The Word export: one section with the settings' page, an optional title page, then each page and
// chapter as a heading and its scene text, paragraph by paragraph.
import {
  AlignmentType,
  Document,
  HeadingLevel,
  LineRuleType,
  Packer,
  PageBreak,
  Paragraph,
  TextRun,
  UnderlineType,
  type IFontAttributesProperties,
  type IRunOptions,
  type IStylesOptions,
} from 'docx';
import { orderExportItems } from './exportItems';
import type { ExportBookContent, ExportChapter, ExportScene, ExportSettings } from './types';

const TWIPS_PER_INCH = 1440;

/** The face Word is asked for in Chinese, Japanese and Korean text (the PDF's CJK face too). */
const EAST_ASIAN_FONT = 'Noto Serif CJK JP';

/** A run's fonts: the chosen family for Latin and complex scripts, the East Asian face for CJK text. */
function runFonts(family: string): IFontAttributesProperties {
  return { ascii: family, hAnsi: family, cs: family, eastAsia: EAST_ASIAN_FONT };
}

export interface WordUnits {
  /** Half-points. */
  fontSize: number;
  pageWidth: number;
  pageHeight: number;
  marginTop: number;
  marginBottom: number;
  marginLeft: number;
  marginRight: number;
  firstLineIndent: number;
  /** 240ths of a line, rule "auto". */
  line: number;
}

export function toWordUnits(settings: ExportSettings): WordUnits {
  const twips = (inches: number) => Math.round(inches * TWIPS_PER_INCH);
  return {
    // Word keeps whole half-points only; a fraction would make a file Word refuses.
    fontSize: Math.round(settings.fontSize * 2),
    pageWidth: twips(settings.pageWidth),
    pageHeight: twips(settings.pageHeight),
    marginTop: twips(settings.marginTop),
    marginBottom: twips(settings.marginBottom),
    marginLeft: twips(settings.marginInside),
    marginRight: twips(settings.marginOutside),
    firstLineIndent: twips(settings.firstLineIndent),
    line: Math.round(settings.lineSpacing * 240),
  };
}

function wordStyles(settings: ExportSettings): IStylesOptions {
  const units = toWordUnits(settings);
  const font = runFonts(settings.fontFamily);
  const run = { font, size: units.fontSize };
  return {
    default: {
      document: { run, paragraph: { spacing: { line: units.line, lineRule: LineRuleType.AUTO } } },
      // The book title and the chapter and page titles: Word's own heading styles, drawn as the paragraphs
      // that use them are (the paragraphs also carry their formatting, so they look the same anywhere).
      heading1: { run: { font, size: 56, bold: true }, paragraph: { alignment: AlignmentType.CENTER } },
      heading2: {
        run: { font, size: 36, bold: true },
        paragraph: { spacing: { before: 600, after: 400 } },
      },
    },
    paragraphStyles: [
      {
        id: 'Normal',
        name: 'Normal',
        run,
        paragraph: { spacing: { after: 200, line: units.line, lineRule: LineRuleType.AUTO } },
      },
    ],
  };
}

type PreviousBlock = 'heading' | 'scene-break' | 'blockquote' | 'body';

interface Marks {
  bold?: boolean;
  italics?: boolean;
  underline?: boolean;
}

type RunSpec = IRunOptions & { text: string };

/** The runs of a node's children, with the marks of the elements they sit in. */
function htmlToWordRuns(node: Node, font: string, size: number, marks: Marks = {}): TextRun[] {
  return runSpecs(node, font, size, marks).map((spec) => new TextRun(spec));
}

function runSpecs(node: Node, font: string, size: number, marks: Marks): RunSpec[] {
  const out: RunSpec[] = [];
  node.childNodes.forEach((child) => {
    if (child.nodeType === Node.TEXT_NODE) {
      const text = child.textContent ?? '';
      if (text) out.push(runSpec(text, font, size, marks));
      return;
    }
    if (child.nodeType !== Node.ELEMENT_NODE) return;
    const tag = (child as Element).tagName.toLowerCase();
    if (tag === 'br') {
      out.push({ text: '', break: 1, font: runFonts(font), size });
      return;
    }
    const inner = { ...marks };
    if (tag === 'strong' || tag === 'b') inner.bold = true;
    if (tag === 'em' || tag === 'i') inner.italics = true;
    if (tag === 'u') inner.underline = true;
    out.push(...runSpecs(child, font, size, inner));
  });
  return out;
}

function runSpec(text: string, font: string, size: number, marks: Marks): RunSpec {
  return {
    text,
    font: runFonts(font),
    size,
    ...(marks.bold ? { bold: true } : {}),
    ...(marks.italics ? { italics: true } : {}),
    ...(marks.underline ? { underline: { type: UnderlineType.SINGLE } } : {}),
  };
}

const HEADINGS: Record<string, { size: number; before: number; after: number }> = {
  h1: { size: 36, before: 400, after: 200 },
  h2: { size: 30, before: 300, after: 150 },
  h3: { size: 26, before: 200, after: 100 },
};

/** The paragraphs of one scene's HTML and the block they end with. */
function htmlToWordParagraphs(
  html: string,
  settings: ExportSettings,
  previous: PreviousBlock,
): { paragraphs: Paragraph[]; previous: PreviousBlock } {
  const units = toWordUnits(settings);
  const root = new DOMParser().parseFromString(`<div>${html}</div>`, 'text/html').body.firstChild;
  const paragraphs: Paragraph[] = [];
  if (!root) return { paragraphs, previous };
  const font = settings.fontFamily;
  const bodyParagraph = (children: TextRun[]) =>
    new Paragraph({
      children,
      spacing: { after: 200, line: units.line, lineRule: LineRuleType.AUTO },
      ...(previous === 'heading' || previous === 'scene-break' ? {} : { indent: { firstLine: units.firstLineIndent } }),
    });
  root.childNodes.forEach((child) => {
    if (child.nodeType === Node.TEXT_NODE) {
      // Text outside any element is a paragraph of its own rather than lost.
      const text = child.textContent ?? '';
      if (!text.trim()) return;
      paragraphs.push(bodyParagraph([new TextRun(runSpec(text, font, units.fontSize, {}))]));
      previous = 'body';
      return;
    }
    if (child.nodeType !== Node.ELEMENT_NODE) return;
    const element = child as Element;
    const tag = element.tagName.toLowerCase();
    const heading = HEADINGS[tag];
    if (heading) {
      paragraphs.push(
        new Paragraph({
          alignment: AlignmentType.CENTER,
          spacing: { before: heading.before, after: heading.after },
          children: htmlToWordRuns(element, font, heading.size, { bold: true }),
        }),
      );
      previous = 'heading';
      return;
    }
    if (tag === 'blockquote') {
      paragraphs.push(
        new Paragraph({
          indent: { left: 720 },
          spacing: { before: 100, after: 100, line: units.line, lineRule: LineRuleType.AUTO },
          children: htmlToWordRuns(element, font, units.fontSize, { italics: true }),
        }),
      );
      previous = 'blockquote';
      return;
    }
    if (tag === 'ul' || tag === 'ol') {
      // Each item is its own paragraph behind a bullet.
      element.querySelectorAll(':scope > li').forEach((item) => {
        const runs = htmlToWordRuns(item, font, units.fontSize);
        if (runs.length === 0) return;
        paragraphs.push(
          new Paragraph({
            children: [new TextRun(runSpec('• ', font, units.fontSize, {})), ...runs],
            spacing: { after: 200, line: units.line, lineRule: LineRuleType.AUTO },
          }),
        );
        previous = 'body';
      });
      return;
    }
    const runs = htmlToWordRuns(element, font, units.fontSize);
    if (runs.length === 0) return;
    paragraphs.push(bodyParagraph(runs));
    previous = 'body';
  });
  return { paragraphs, previous };
}

function pageBreak(): Paragraph {
  return new Paragraph({ children: [new TextRun(''), new PageBreak()] });
}

function wordSceneBreak(settings: ExportSettings): Paragraph {
  return new Paragraph({
    alignment: AlignmentType.CENTER,
    spacing: { before: 300, after: 300 },
    children: [
      new TextRun({ text: settings.sceneBreakText, font: runFonts(settings.fontFamily), size: toWordUnits(settings).fontSize }),
    ],
  });
}

/** `broken`: the page break that starts the section, for every item after something else. */
function wordMatterSection(scene: ExportScene, settings: ExportSettings, broken: boolean): Paragraph[] {
  const out: Paragraph[] = broken ? [pageBreak()] : [];
  if (scene.scene_type !== 'none') {
    out.push(
      new Paragraph({
        heading: HeadingLevel.HEADING_2,
        alignment: AlignmentType.CENTER,
        spacing: { before: 400, after: 300 },
        children: [new TextRun({ text: scene.name, italics: true, bold: false, font: runFonts(settings.fontFamily), size: 28 })],
      }),
    );
  }
  const html = scene.html.trim();
  if (html) out.push(...htmlToWordParagraphs(html, settings, 'heading').paragraphs);
  return out;
}

function wordChapterSection(chapter: ExportChapter, settings: ExportSettings, broken: boolean): Paragraph[] {
  const out: Paragraph[] = broken ? [pageBreak()] : [];
  out.push(
    new Paragraph({
      heading: HeadingLevel.HEADING_2,
      alignment: settings.chapterAlignment === 'left' ? AlignmentType.LEFT : AlignmentType.CENTER,
      spacing: { before: 600, after: 400 },
      children: [new TextRun({ text: chapter.name, bold: true, font: runFonts(settings.fontFamily), size: 36 })],
    }),
  );
  let previous: PreviousBlock = 'heading';
  chapter.scenes.forEach((scene, index) => {
    const html = scene.html.trim();
    if (html) {
      const result = htmlToWordParagraphs(html, settings, previous);
      out.push(...result.paragraphs);
      previous = result.previous;
    }
    if (index < chapter.scenes.length - 1) {
      out.push(wordSceneBreak(settings));
      previous = 'scene-break';
    }
  });
  return out;
}

function buildWordDocument(content: ExportBookContent, settings: ExportSettings): Document {
  const units = toWordUnits(settings);
  const children: Paragraph[] = [];
  if (settings.includeTitlePage) {
    children.push(new Paragraph({ spacing: { before: 4000 }, children: [] }));
    children.push(
      new Paragraph({
        heading: HeadingLevel.HEADING_1,
        alignment: AlignmentType.CENTER,
        children: [new TextRun({ text: content.book_name, bold: true, font: runFonts(settings.fontFamily), size: 56 })],
      }),
    );
    if (settings.authorName) {
      children.push(
        new Paragraph({
          alignment: AlignmentType.CENTER,
          spacing: { before: 200 },
          children: [new TextRun({ text: settings.authorName, font: runFonts(settings.fontFamily), size: 28 })],
        }),
      );
    }
  }
  orderExportItems(content.chapters).forEach((item, index) => {
    const broken = index > 0 || settings.includeTitlePage;
    children.push(
      ...(item.kind === 'matter'
        ? wordMatterSection(item.scene, settings, broken)
        : wordChapterSection(item.chapter, settings, broken)),
    );
  });
  return new Document({
    // The file's core properties: the book's title and its author (also when no title page is printed).
    title: content.book_name,
    creator: settings.authorName,
    lastModifiedBy: settings.authorName,
    styles: wordStyles(settings),
    sections: [
      {
        properties: {
          page: {
            size: { width: units.pageWidth, height: units.pageHeight },
            margin: { top: units.marginTop, bottom: units.marginBottom, left: units.marginLeft, right: units.marginRight },
          },
        },
        children,
      },
    ],
  });
}

/** The .docx file's bytes. */
export async function buildWordBytes(content: ExportBookContent, settings: ExportSettings): Promise<Uint8Array> {
  return new Uint8Array(await Packer.toArrayBuffer(buildWordDocument(content, settings)));
}
