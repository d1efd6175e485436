import type { ExportBookContent, ExportChapter, ExportScene, ExportSettings } from '../ipc/calls';

/** The records as the back end describes them. */
export type { ExportBookContent, ExportChapter, ExportScene, ExportSettings };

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
