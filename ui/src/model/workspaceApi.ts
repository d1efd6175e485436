// Typed calls of the book, chapter, scene, search, cover and outline commands the Workspace uses.
import { invoke } from '../ipc';
import type { Book, Chapter, Scene, WorkspaceData } from './manuscript';
import type { ManuscriptHit } from './workspaceSearch';

export interface BookWithContents {
  book: Book;
  chapters: Chapter[];
  scenes: Scene[];
}

export interface ChapterWithScene {
  chapter: Chapter;
  scene: Scene;
}

export interface SceneFields {
  synopsis: string;
  outline_notes: string;
  pov_character_id: string | null;
  location_id: string | null;
  event_id: string | null;
  event_position: string;
  scene_type: string;
  character_ids: string;
  item_ids: string;
  tags: string;
}

export const sceneFields = (scene: Scene): SceneFields => ({
  synopsis: scene.synopsis,
  outline_notes: scene.outline_notes,
  pov_character_id: scene.pov_character_id,
  location_id: scene.location_id,
  event_id: scene.event_id,
  event_position: scene.event_position,
  scene_type: scene.scene_type,
  character_ids: scene.character_ids,
  item_ids: scene.item_ids,
  tags: scene.tags,
});

export const getWorkspaceData = (projectId: string) => invoke<WorkspaceData>('get_workspace_data', { projectId });
export const addBook = (projectId: string, name: string) => invoke<BookWithContents>('add_book', { projectId, name });
export const insertBookAt = (projectId: string, name: string, position: number) =>
  invoke<BookWithContents>('insert_book_at', { projectId, name, position });
export const updateBook = (projectId: string, id: string, name: string, status: string, synopsis: string, concept: string, blurb: string) =>
  invoke<unknown>('update_book', { projectId, id, name, status, synopsis, concept, blurb });
export const deleteBook = (projectId: string, id: string) => invoke<unknown>('delete_book', { projectId, id });
export const duplicateBook = (projectId: string, sourceId: string) => invoke<BookWithContents>('duplicate_book', { projectId, sourceId });
export const reorderBooks = (projectId: string, bookIds: string[]) => invoke<unknown>('reorder_books', { projectId, bookIds });

export const addChapter = (projectId: string, bookId: string) =>
  invoke<ChapterWithScene>('add_chapter', { projectId, bookId, name: '' });
export const insertChapterAt = (projectId: string, bookId: string, position: number) =>
  invoke<ChapterWithScene>('insert_chapter_at', { projectId, bookId, name: '', position });
export const updateChapter = (projectId: string, id: string, name: string, summary: string) =>
  invoke<unknown>('update_chapter', { projectId, id, name, summary });
export const deleteChapter = (projectId: string, id: string, bookId: string) => invoke<unknown>('delete_chapter', { projectId, id, bookId });
export const duplicateChapter = (projectId: string, sourceId: string) =>
  invoke<ChapterWithScene>('duplicate_chapter', { projectId, sourceId });
export const reorderChapters = (projectId: string, chapterIds: string[]) => invoke<unknown>('reorder_chapters', { projectId, chapterIds });

export const addScene = (projectId: string, chapterId: string) => invoke<Scene>('add_scene', { projectId, chapterId });
export const insertSceneAt = (projectId: string, chapterId: string, position: number) =>
  invoke<Scene>('insert_scene_at', { projectId, chapterId, position });
export const updateScene = (projectId: string, id: string, fields: SceneFields) =>
  invoke<unknown>('update_scene', {
    projectId,
    id,
    synopsis: fields.synopsis,
    outlineNotes: fields.outline_notes,
    povCharacterId: fields.pov_character_id,
    locationId: fields.location_id,
    eventId: fields.event_id,
    eventPosition: fields.event_position,
    sceneType: fields.scene_type,
    characterIds: fields.character_ids,
    itemIds: fields.item_ids,
    tags: fields.tags,
  });
export const updateSceneStatus = (projectId: string, id: string, status: string) =>
  invoke<unknown>('update_scene_status', { projectId, id, status });
export const setSynopsisStale = (projectId: string, id: string, stale: boolean) =>
  invoke<unknown>('set_synopsis_stale', { projectId, id, stale });
export const deleteScene = (projectId: string, id: string, chapterId: string) => invoke<unknown>('delete_scene', { projectId, id, chapterId });
export const duplicateScene = (projectId: string, sourceId: string) => invoke<Scene>('duplicate_scene', { projectId, sourceId });
export const reorderScenes = (projectId: string, sceneIds: string[]) => invoke<unknown>('reorder_scenes', { projectId, sceneIds });
export const moveScene = (projectId: string, sceneId: string, targetChapterId: string, position: number) =>
  invoke<unknown>('move_scene', { projectId, sceneId, targetChapterId, position });

export const readManuscript = (projectId: string, manuscriptPath: string) => invoke<string>('read_manuscript', { projectId, manuscriptPath });

export const searchManuscripts = (projectId: string, query: string) => invoke<ManuscriptHit[]>('search_manuscripts', { projectId, query });
export const applyOutlinePreview = (projectId: string, bookId: string, operations: unknown[]) =>
  invoke<{ workspace?: WorkspaceData } & Partial<WorkspaceData>>('apply_outline_preview', { projectId, bookId, operations });

export const uploadBookCover = (projectId: string, bookId: string, sourcePath: string) =>
  invoke<string>('upload_book_cover', { projectId, bookId, sourcePath });
export const deleteBookCover = (projectId: string, bookId: string) => invoke<unknown>('delete_book_cover', { projectId, bookId });
export const getProjectBaseDir = (projectId: string) => invoke<string>('get_project_base_dir', { projectId });
