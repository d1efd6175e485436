// The records of a book's export and its layout, as the back end reads and writes them.

export interface ExportScene {
  name: string;
  html: string;
  scene_type: string;
}

export interface ExportChapter {
  name: string;
  chapter_type: string;
  scenes: ExportScene[];
}

export interface ExportBookContent {
  book_name: string;
  chapters: ExportChapter[];
}

/** Lengths in inches, the font size in points, paragraph spacing in em; keys in the back end's order. */
export interface ExportSettings {
  pageWidth: number;
  pageHeight: number;
  marginTop: number;
  marginBottom: number;
  marginInside: number;
  marginOutside: number;
  mirrorMargins: boolean;
  fontFamily: string;
  fontSize: number;
  lineSpacing: number;
  firstLineIndent: number;
  paragraphStyle: string;
  chapterAlignment: string;
  chapterStartOn: string;
  sceneBreakText: string;
  sceneBreakSpacing: string;
  includeTitlePage: boolean;
  authorName: string;
  pageNumbers: string;
  includeToc: boolean;
  titlePageAlignment: string;
  hyphenation: boolean;
  dropCaps: boolean;
  chapterNumberFormat: string;
  paragraphSpacing: number;
  headingFontFamily: string;
}

export type ExportFormat = 'pdf' | 'epub' | 'word' | 'markdown';

/** Characters that no face sets, as "U+1F9FF '🧿', …", in one chapter or matter page. */
export interface UncoveredCharacters {
  chapter: string;
  characters: string;
}

export interface PreviewPages {
  svgs: string[];
  totalPages: number;
  requestId: number;
  uncoveredCharacters?: UncoveredCharacters[];
}

/** A PDF export: the file's bytes and what in it prints as empty boxes. */
export interface PdfExport {
  pdf: number[];
  uncoveredCharacters: UncoveredCharacters[];
}
