// What the Workspace's menus, keys and double-clicks do, over the stores.
import { openInEditor } from '../model/editorStore';
import type { Book, Chapter, Scene } from '../model/manuscript';
import type { ContextMenuEntry } from '../base/ContextMenu';
import { executeCommand } from '../base/commands';
import { chaptersOf, isFrontMatterChapter, isLocked, scenesOf, statusInfo } from '../model/workspaceData';
import type { Selection } from '../model/workspaceStore';
import { deleteBook, deleteChapter, deleteScene, duplicateBook, duplicateChapter, duplicateScene, heldSelection, heldTree, insertBookAt, insertChapterAt, insertSceneAt, mergeScenes, selectItem, toggleMultiSelect, updateSceneStatus } from '../model/workspaceTree';
import { useWorkspaceUi, type WorkspaceDialog } from './workspaceUi';
import { heldProjectId } from '../model/projectActions';
import { setPage } from '../base/navigation';

const projectId = () => heldProjectId() ?? '';
const ui = () => useWorkspaceUi.getState();

type DeleteDialog = Extract<WorkspaceDialog, { kind: 'delete' | 'bulkDeleteChapters' | 'bulkDeleteScenes' }>;

const bookOf = (id: string): Book | undefined => heldTree().books.find((book) => book.id === id);
const chapterOf = (id: string): Chapter | undefined => heldTree().chapters.find((chapter) => chapter.id === id);
const sceneOf = (id: string): Scene | undefined => heldTree().scenes.find((scene) => scene.id === id);

/** The book an item belongs to. */
function bookOfItem(item: Selection): Book | undefined {
  if (item.type === 'book') return bookOf(item.id);
  const chapter = item.type === 'chapter' ? chapterOf(item.id) : chapterOf(sceneOf(item.id)?.chapter_id ?? '');
  return chapter ? bookOf(chapter.book_id) : undefined;
}

export const itemLocked = (item: Selection) => isLocked(bookOfItem(item)?.status);

export function openSceneInEditor(sceneId: string) {
  openInEditor({ type: 'scene', id: sceneId });
  setPage('editor');
}

export function openBookInEditor(bookId: string) {
  openInEditor({ type: 'book', id: bookId });
  setPage('editor');
}

export function openChapterInEditor(chapter: Chapter) {
  const first = scenesOf(heldTree(), chapter.id)[0];
  if (first) openSceneInEditor(first.id);
  else openBookInEditor(chapter.book_id);
}

const regularChapters = (bookId: string) => chaptersOf(heldTree(), bookId).filter((chapter) => !isFrontMatterChapter(chapter));

/** Asks before deleting, when the rules allow the deletion at all. */
export function requestDelete(item: Selection) {
  if (itemLocked(item)) return;
  if (item.type === 'book') {
    const book = bookOf(item.id);
    if (!book || heldTree().books.length <= 1) return;
    ui().openDialog({ kind: 'delete', itemType: 'book', id: book.id, parentId: '', name: book.name || 'this book' });
  } else if (item.type === 'chapter') {
    const chapter = chapterOf(item.id);
    if (!chapter || isFrontMatterChapter(chapter) || regularChapters(chapter.book_id).length <= 1) return;
    ui().openDialog({ kind: 'delete', itemType: 'chapter', id: chapter.id, parentId: chapter.book_id, name: chapter.name || 'this chapter' });
  } else {
    const scene = sceneOf(item.id);
    if (!scene || scenesOf(heldTree(), scene.chapter_id).length <= 1) return;
    ui().openDialog({ kind: 'delete', itemType: 'scene', id: scene.id, parentId: scene.chapter_id, name: 'this scene' });
  }
}

export function duplicateItem(item: Selection) {
  if (itemLocked(item)) return;
  const id = projectId();
  if (item.type === 'book') void duplicateBook(id, item.id);
  else if (item.type === 'chapter') {
    if (!isFrontMatterChapter(chapterOf(item.id))) void duplicateChapter(id, item.id);
  } else void duplicateScene(id, item.id);
}

export function bookMenu(book: Book): ContextMenuEntry[] {
  const locked = isLocked(book.status);
  const books = heldTree().books;
  const collapsed = ui().collapsedBooks.includes(book.id);
  const entries: ContextMenuEntry[] = [];
  if (books.length > 1) entries.push({ label: collapsed ? 'Expand book' : 'Collapse book', action: () => ui().toggleBookCollapsed(book.id) }, 'separator');
  const newName = () => `Book ${heldTree().books.length + 1}`;
  entries.push(
    { label: 'Add multiple chapters...', disabled: locked, action: () => ui().openDialog({ kind: 'addChapters', bookId: book.id }) },
    { label: 'Insert before', disabled: locked, action: () => void insertBookAt(projectId(), newName(), book.sort_order) },
    { label: 'Insert after', disabled: locked, action: () => void insertBookAt(projectId(), newName(), book.sort_order + 1) },
    { label: 'Duplicate', disabled: locked, action: () => duplicateItem({ type: 'book', id: book.id }) },
    { label: 'Delete', disabled: locked || books.length <= 1, action: () => requestDelete({ type: 'book', id: book.id }) },
    'separator',
    { label: 'Open in Editor', action: () => openBookInEditor(book.id) },
    { label: 'Export...', action: () => void executeCommand('export.openDialog') },
  );
  return entries;
}

export function chapterMenu(chapter: Chapter): ContextMenuEntry[] {
  const book = bookOf(chapter.book_id);
  const locked = isLocked(book?.status);
  const all = chaptersOf(heldTree(), chapter.book_id);
  const regular = all.filter((candidate) => !isFrontMatterChapter(candidate));
  const collapsed = ui().collapsedChapters;
  const entries: ContextMenuEntry[] = [
    {
      label: 'Focus on this chapter',
      disabled: all.length <= 1,
      action: () => ui().setCollapsedChapters(all.filter((candidate) => candidate.id !== chapter.id).map((candidate) => candidate.id)),
    },
  ];
  if (all.some((candidate) => collapsed.includes(candidate.id))) entries.push({ label: 'Expand all', action: () => ui().setCollapsedChapters([]) });
  if (!isFrontMatterChapter(chapter)) {
    const selected = heldSelection().multiSelect.filter((item) => item.type === 'chapter' && regular.some((candidate) => candidate.id === item.id));
    entries.push(
      'separator',
      { label: 'Insert before', disabled: locked, action: () => void insertChapterAt(projectId(), chapter.book_id, chapter.sort_order) },
      { label: 'Insert after', disabled: locked, action: () => void insertChapterAt(projectId(), chapter.book_id, chapter.sort_order + 1) },
      { label: 'Add multiple chapters...', disabled: locked, action: () => ui().openDialog({ kind: 'addChapters', bookId: chapter.book_id }) },
      { label: 'Duplicate', disabled: locked, action: () => duplicateItem({ type: 'chapter', id: chapter.id }) },
      { label: 'Delete', disabled: locked || regular.length <= 1, action: () => requestDelete({ type: 'chapter', id: chapter.id }) },
    );
    if (selected.length >= 2 && selected.length < regular.length) {
      entries.push({
        label: `Delete ${selected.length} selected chapters`,
        disabled: locked,
        action: () => ui().openDialog({ kind: 'bulkDeleteChapters', bookId: chapter.book_id, ids: selected.map((item) => item.id) }),
      });
    }
  }
  entries.push('separator', { label: 'Open in Editor', action: () => openChapterInEditor(chapter) });
  return entries;
}

export function sceneMenu(scene: Scene, where: 'board' | 'outline'): ContextMenuEntry[] {
  const chapter = chapterOf(scene.chapter_id);
  const book = chapter ? bookOf(chapter.book_id) : undefined;
  const locked = isLocked(book?.status);
  const siblings = scenesOf(heldTree(), scene.chapter_id);
  const selectedScenes = heldSelection().multiSelect.filter((item) => item.type === 'scene').map((item) => sceneOf(item.id)).filter((s): s is Scene => Boolean(s));
  const sameChapter = selectedScenes.length >= 2 && selectedScenes.every((s) => s.chapter_id === scene.chapter_id);
  const entries: ContextMenuEntry[] = [];
  if (sameChapter) {
    entries.push({
      label: `Merge ${selectedScenes.length} scenes`,
      disabled: locked,
      action: () => {
        const ids = selectedScenes.map((s) => s.id);
        if (where === 'board') ui().openDialog({ kind: 'merge', sceneIds: ids });
        else void mergeScenes(projectId(), ids, {});
      },
    });
  }
  if (where === 'board' && selectedScenes.length >= 2) {
    const keepsOne = selectedScenes.every((s) => {
      const chapterScenes = scenesOf(heldTree(), s.chapter_id);
      return chapterScenes.some((candidate) => !selectedScenes.some((chosen) => chosen.id === candidate.id));
    });
    if (keepsOne) {
      entries.push({ label: `Delete ${selectedScenes.length} selected scenes`, disabled: locked, action: () => ui().openDialog({ kind: 'bulkDeleteScenes', ids: selectedScenes.map((s) => s.id) }) });
    }
  }
  if (entries.length > 0) entries.push('separator');
  const regularCount = book ? chaptersOf(heldTree(), book.id).filter((c) => isFrontMatterChapter(c) === isFrontMatterChapter(chapter)).length : 0;
  entries.push(
    { label: 'Insert before', disabled: locked, action: () => void insertSceneAt(projectId(), scene.chapter_id, scene.sort_order) },
    { label: 'Insert after', disabled: locked, action: () => void insertSceneAt(projectId(), scene.chapter_id, scene.sort_order + 1) },
    { label: 'Duplicate', disabled: locked, action: () => duplicateItem({ type: 'scene', id: scene.id }) },
    { label: 'Delete', disabled: locked || siblings.length <= 1, action: () => requestDelete({ type: 'scene', id: scene.id }) },
  );
  if (siblings.length > 1 && regularCount > 1) entries.push({ label: 'Move to...', disabled: locked, action: () => ui().openDialog({ kind: 'move', sceneId: scene.id }) });
  entries.push('separator');
  const statuses = where === 'board' ? ['draft', 'clean'] : ['draft', 'modified', 'clean'];
  for (const status of statuses) {
    entries.push({
      label: `Set ${statusInfo(status).label}`,
      disabled: locked || scene.status === status,
      action: () => void updateSceneStatus(projectId(), scene.id, status),
    });
  }
  entries.push('separator', { label: 'Open in Editor', action: () => openSceneInEditor(scene.id) });
  return entries;
}


/** The neighbour that an arrow key selects, or null. */
export function arrowTarget(item: Selection, key: string): Selection | null {
  const state = heldTree();
  const books = [...state.books].sort((a, b) => a.sort_order - b.sort_order);
  const step = <T extends { id: string }>(list: T[], id: string, delta: number) => list[list.findIndex((entry) => entry.id === id) + delta];
  const delta = key === 'ArrowLeft' ? -1 : 1;
  if (item.type === 'book') {
    if (key === 'ArrowDown') {
      const first = chaptersOf(state, item.id)[0];
      return first ? { type: 'chapter', id: first.id } : null;
    }
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      const next = step(books, item.id, delta);
      return next ? { type: 'book', id: next.id } : null;
    }
    return null;
  }
  if (item.type === 'chapter') {
    const chapter = chapterOf(item.id);
    if (!chapter) return null;
    if (key === 'ArrowUp') return { type: 'book', id: chapter.book_id };
    if (key === 'ArrowDown') {
      const first = scenesOf(state, chapter.id)[0];
      return first ? { type: 'scene', id: first.id } : null;
    }
    const next = step(chaptersOf(state, chapter.book_id), chapter.id, delta);
    return next ? { type: 'chapter', id: next.id } : null;
  }
  const scene = sceneOf(item.id);
  if (!scene) return null;
  if (key === 'ArrowUp') return { type: 'chapter', id: scene.chapter_id };
  if (key === 'ArrowDown') return null;
  const next = step(scenesOf(state, scene.chapter_id), scene.id, delta);
  return next ? { type: 'scene', id: next.id } : null;
}

/** Ctrl+Shift+K: the selected scenes that are not clean yet become clean. */
export function markSelectedClean() {
  const { selection, multiSelect } = heldSelection();
  const ids = new Set(multiSelect.filter((item) => item.type === 'scene').map((item) => item.id));
  if (selection?.type === 'scene') ids.add(selection.id);
  for (const id of ids) {
    const scene = sceneOf(id);
    if (scene && scene.status !== 'clean' && !itemLocked({ type: 'scene', id })) void updateSceneStatus(projectId(), id, 'clean');
  }
}

/** A click on an item: with Shift it joins or leaves the selection, else it becomes the selection. */
export function chooseItem(item: Selection, additive: boolean) {
  if (additive) toggleMultiSelect(item);
  else selectItem(item);
}

/** A context menu on an item selects it, unless it is one of the selected items. */
export function selectForMenu(item: Selection) {
  if (!heldSelection().multiSelect.some((entry) => entry.id === item.id)) selectItem(item);
}

/** Carries out a confirmed deletion of one item, or of several chapters or scenes; the selection is cleared after several. */
export async function deleteConfirmed(dialog: DeleteDialog) {
  const id = projectId();
  if (dialog.kind === 'delete') {
    if (dialog.itemType === 'book') await deleteBook(id, dialog.id);
    else if (dialog.itemType === 'chapter') await deleteChapter(id, dialog.id, dialog.parentId);
    else await deleteScene(id, dialog.id, dialog.parentId);
    return;
  }
  for (const itemId of dialog.ids) {
    if (dialog.kind === 'bulkDeleteChapters') await deleteChapter(id, itemId, dialog.bookId);
    else {
      const scene = sceneOf(itemId);
      if (scene) await deleteScene(id, itemId, scene.chapter_id);
    }
  }
  selectItem(null);
}
