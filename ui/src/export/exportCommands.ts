// The export's back-end calls.
import { invoke } from '../ipc';
import type { ExportBookContent, ExportSettings, PdfExport, PreviewPages } from './types';

export const exportBookContent = (projectId: string, bookId: string) =>
  invoke<ExportBookContent>('export_book_content', { projectId, bookId });
export const generatePdf = (content: ExportBookContent, settings: ExportSettings) =>
  invoke<PdfExport>('generate_pdf', { content, settings });
export const generateEpub = (content: ExportBookContent, settings: ExportSettings, coverImagePath: string | null) =>
  invoke<number[]>('generate_epub', { content, settings, coverImagePath });
export const writeExportFile = (path: string, contents: number[] | Uint8Array) =>
  invoke<null>('write_export_file', { path, contents: Array.isArray(contents) ? contents : Array.from(contents) });
export const writeExportTextFile = (path: string, contents: string) =>
  invoke<null>('write_export_text_file', { path, contents });
export const setPreviewContent = (content: ExportBookContent) => invoke<null>('set_preview_content', { content });
export const clearPreviewContent = () => invoke<null>('clear_preview_content');
export const generatePreview = (settings: ExportSettings, requestId: number) =>
  invoke<PreviewPages>('generate_preview', { settings, requestId });
export const getBookCoverPath = (projectId: string, bookId: string) =>
  invoke<string>('get_book_cover_path', { projectId, bookId });

/** [preset id, format, settings JSON text] per stored override. */
export const getExportOverrides = (projectId: string) =>
  invoke<[string, string, string][]>('get_export_overrides', { projectId });
export const saveExportOverride = (projectId: string, presetId: string, format: string, settings: string) =>
  invoke<null>('save_export_override', { projectId, presetId, format, settings });
export const deleteExportOverride = (projectId: string, presetId: string) =>
  invoke<null>('delete_export_override', { projectId, presetId });
export const getExportLastSelection = (projectId: string) =>
  invoke<[string, string]>('get_export_last_selection', { projectId });
export const saveExportLastSelection = (projectId: string, presetId: string, format: string) =>
  invoke<null>('save_export_last_selection', { projectId, presetId, format });
export const getProjectAuthor = (projectId: string) => invoke<string>('get_project_author', { projectId });
export const setProjectAuthor = (projectId: string, authorName: string) =>
  invoke<null>('set_project_author', { projectId, authorName });
