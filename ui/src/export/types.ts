import type { ExportBookContent, ExportChapter, ExportScene, ExportSettings } from '../ipc/calls';

/** The records as the back end describes them. */
export type { ExportBookContent, ExportChapter, ExportScene, ExportSettings };

export type ExportFormat = 'pdf' | 'epub' | 'word' | 'markdown';

export interface PreviewPages {
  svgs: string[];
  totalPages: number;
  requestId: number;
}
