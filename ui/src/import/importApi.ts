// Typed calls of the import and extraction commands.
import { Channel, invoke } from '../ipc';
import type { ProjectInfo } from '../model/projectTypes';
import type { ExtractionEvent, FinaliseResult, ParsedManuscript, ParseEvent } from './types';

export interface ImportChapterArg {
  title: string;
  scenes: { title: string; content: string }[];
}

export const parseManuscript = (filePath: string, onEvent: Channel<ParseEvent>) =>
  invoke<ParsedManuscript>('parse_manuscript', { filePath, onEvent });
export const createProjectFromImport = (name: string, bookTitle: string, chapters: ImportChapterArg[], frontMatter: string) =>
  invoke<{ project_info: ProjectInfo }>('create_project_from_import', { name, bookTitle, chapters, frontMatter });
export const extractEntities = (chapters: { title: string; content: string }[], onEvent: Channel<ExtractionEvent>) =>
  invoke<null>('extract_entities', { chapters, onEvent });
export const cancelExtraction = () => invoke<null>('cancel_extraction');
export const finaliseImport = (args: Record<string, unknown>) => invoke<FinaliseResult>('finalise_import', args);
