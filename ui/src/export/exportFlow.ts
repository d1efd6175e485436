// Loading the book to export and running an export in each format.
import { windows } from '../ipc/window';
import { loadWorkspaceOnce, selectedBookId } from '../model/workspaceTree';
import {
  exportBookContent,
  generateEpub,
  generatePdf,
  writeExportFile,
  writeExportTextFile,
} from './exportCommands';
import { buildMarkdown } from './markdownWriter';
import type { ExportBookContent, ExportFormat, ExportSettings, UncoveredCharacters } from './types';
import { buildWordBytes } from './wordWriter';
import { heldProject, runBeforeSave } from '../model/projectActions';
import { editorBookId } from '../model/editorActions';

export interface FormatInfo {
  value: ExportFormat;
  tab: string;
  filterName: string;
  extension: string;
}

export const EXPORT_FORMATS: FormatInfo[] = [
  { value: 'pdf', tab: 'PDF', filterName: 'PDF Document', extension: 'pdf' },
  { value: 'epub', tab: 'EPUB', filterName: 'EPUB', extension: 'epub' },
  { value: 'word', tab: 'Word (.docx)', filterName: 'Word Document', extension: 'docx' },
  { value: 'markdown', tab: 'Markdown (.md)', filterName: 'Markdown', extension: 'md' },
];

export function formatInfo(format: string): FormatInfo {
  return EXPORT_FORMATS.find((info) => info.value === format) ?? EXPORT_FORMATS[3];
}

export const NO_PROJECT_TEXT = 'No active project. Open a project first.';
export const NO_BOOK_TEXT = 'No book found to export. Create a book first.';

/** Characters that no file name may hold become "_"; an empty name is "Untitled". */
export function sanitizeExportFileName(name: string): string {
  const cleaned = name.replace(/[/\\:*?"<>|]/g, '_').trim();
  return cleaned || 'Untitled';
}

/** An Error's message, an object's "message" member (the back end's errors), else the value as text. */
export function exportErrorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message);
  return String(error);
}

/** The book in the Editor, else the one the Workspace's selection lies in, else the first book. */
export function resolveExportBookId(): string | null {
  const editorBook = editorBookId();
  if (editorBook) return editorBook;
  return selectedBookId();
}

export async function loadExportContent(): Promise<ExportBookContent> {
  const project = heldProject();
  if (!project) throw new Error(NO_PROJECT_TEXT);
  await runBeforeSave();
  await loadWorkspaceOnce(project.project_id);
  const bookId = resolveExportBookId();
  if (!bookId) throw new Error(NO_BOOK_TEXT);
  return exportBookContent(project.project_id, bookId);
}

async function askPath(format: ExportFormat, content: ExportBookContent): Promise<string | null> {
  const info = formatInfo(format);
  return windows().saveDialog({
    defaultPath: `${sanitizeExportFileName(content.book_name)}.${info.extension}`,
    filters: [{ name: info.filterName, extensions: [info.extension] }],
  });
}

/** Each export answers the path it wrote, or null when the author cancelled the save dialog. The PDF
 * export also hands what prints as empty boxes to `onUncovered`. */
export async function exportToPdf(
  content: ExportBookContent,
  settings: ExportSettings,
  onUncovered?: (uncovered: UncoveredCharacters[]) => void,
): Promise<string | null> {
  const path = await askPath('pdf', content);
  if (!path) return null;
  const reply = await generatePdf(content, settings);
  await writeExportFile(path, reply.pdf);
  onUncovered?.(reply.uncoveredCharacters ?? []);
  return path;
}

/** The warning about characters no font has, naming them and their chapters; null when there are none. */
export function uncoveredText(uncovered: UncoveredCharacters[] | undefined): string | null {
  if (!uncovered || uncovered.length === 0) return null;
  const places = uncovered.map((group) => `${group.characters} in “${group.chapter}”`).join('; ');
  return `No font has these characters, which print as empty boxes: ${places}`;
}

export async function exportToEpub(
  content: ExportBookContent,
  settings: ExportSettings,
  coverImagePath: string | null,
): Promise<string | null> {
  const path = await askPath('epub', content);
  if (!path) return null;
  await writeExportFile(path, await generateEpub(content, settings, coverImagePath));
  return path;
}

export async function exportToWord(content: ExportBookContent, settings: ExportSettings): Promise<string | null> {
  const path = await askPath('word', content);
  if (!path) return null;
  await writeExportFile(path, await buildWordBytes(content, settings));
  return path;
}

/** Reads the book afresh, so edits made since the dialog opened are in; reports its own failure. */
export async function exportToMarkdown(): Promise<string | null> {
  try {
    const content = await loadExportContent();
    const path = await askPath('markdown', content);
    if (!path) return null;
    await writeExportTextFile(path, buildMarkdown(content));
    return path;
  } catch (error) {
    console.error('Export to Markdown failed:', error);
    window.alert(`Export failed: ${exportErrorText(error)}`);
    return null;
  }
}

/** The confirmation of a written export, naming the file. */
export const exportedText = (path: string) => `Exported to ${path}`;
