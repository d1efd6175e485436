// The shape of the Workspace's project data: the manuscript tree held for the pages, the selection other pages
// read, the pending outline preview, and the actions over them.
import type { WorkspaceData } from './manuscript';
import type { OutlinePreview } from './outlinePreview';
import type { SceneFields } from './workspaceApi';

type SelectionType = 'book' | 'chapter' | 'scene';
/** The selected book, chapter or scene. */
export interface Selection {
  type: SelectionType;
  id: string;
}

/** What a merge of scenes keeps from which scene. */
export interface MergeOverrides {
  pov_character_id?: string | null;
  location_id?: string | null;
  event_id?: string | null;
  scene_type?: string;
}

/** What the Workspace store holds and does. */
export interface WorkspaceState extends WorkspaceData {
  projectId: string | null;
  /** The Export page reads the selection too, and deletions and merges keep it pointing at a held item. */
  selection: Selection | null;
  multiSelect: Selection[];
  isLoading: boolean;
  error: string | null;
  outlinePreview: OutlinePreview | null;
  isOutlinePreviewActive: boolean;

  loadWorkspace(projectId: string): Promise<boolean>;
  addBook(projectId: string): Promise<void>;
  addChapter(projectId: string, bookId: string): Promise<void>;
  addScene(projectId: string, chapterId: string): Promise<void>;
  insertBookAt(projectId: string, name: string, position: number): Promise<void>;
  insertChapterAt(projectId: string, bookId: string, position: number): Promise<void>;
  insertSceneAt(projectId: string, chapterId: string, position: number): Promise<void>;
  duplicateBook(projectId: string, sourceId: string): Promise<void>;
  duplicateChapter(projectId: string, sourceId: string): Promise<void>;
  duplicateScene(projectId: string, sourceId: string): Promise<void>;
  deleteBook(projectId: string, id: string): Promise<void>;
  deleteChapter(projectId: string, id: string, bookId: string): Promise<void>;
  deleteScene(projectId: string, id: string, chapterId: string): Promise<void>;
  /** Answers whether the change was stored. */
  updateBook(projectId: string, id: string, name: string, status: string, synopsis: string, concept: string, blurb: string): Promise<boolean>;
  updateChapter(projectId: string, id: string, name: string, summary: string): Promise<boolean>;
  updateSceneStatus(projectId: string, id: string, status: string): Promise<boolean>;
  updateScene(projectId: string, id: string, fields: Partial<SceneFields>): Promise<boolean>;
  setSynopsisStale(projectId: string, id: string, stale: boolean): Promise<void>;
  reorderBooks(projectId: string, bookIds: string[]): Promise<void>;
  reorderChapters(projectId: string, chapterIds: string[]): Promise<void>;
  reorderScenes(projectId: string, sceneIds: string[]): Promise<void>;
  moveScene(projectId: string, sceneId: string, targetChapterId: string, position: number): Promise<void>;
  /** Answers whether the merge was made. */
  mergeScenes(projectId: string, sceneIds: string[], overrides: MergeOverrides): Promise<boolean>;
  setBookCover(bookId: string, coverImage: string): void;
  select(item: Selection | null): void;
  toggleMultiSelect(item: Selection): void;
  clearMultiSelect(): void;
  setOutlinePreview(preview: OutlinePreview | null): void;
  acceptOutlinePreview(projectId: string): Promise<boolean>;
  dismissOutlinePreview(): void;
  clearError(): void;
  reset(): void;
}

/** What the parts of the store work on: its state, and the way a failed optimistic change is undone. */
export interface WorkspaceAccess {
  get(): WorkspaceState;
  set(update: Partial<WorkspaceState> | ((state: WorkspaceState) => Partial<WorkspaceState>)): void;
  /** A failure of an optimistic action: the text is kept and the stored state is read again. */
  failed(projectId: string, error: unknown): Promise<void>;
}

/** Whether the text holds nothing but white space. */
export const isBlank = (text: string) => text.trim() === '';
