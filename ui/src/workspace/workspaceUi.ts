// The Workspace page's own view state: the view mode, card size, zoom, collapsed columns, the open menu and
// dialog, the search and the timeline panel; the kept values live in local storage.
import { create } from 'zustand';
import type { ContextMenuEntry } from '../base/ContextMenu';
import { textStorage } from '../base/storage';
import { readZoom, stepZoom } from '../model/workspaceData';

type ViewMode = 'board' | 'grid';

const VIEW_MODE_KEY = 'workspace-view-mode';
const CARDS_EXPANDED_KEY = 'workspace-board-cards-expanded';
const ZOOM_KEY = 'workspace-zoom';
const TIMELINE_VISIBLE_KEY = 'workspace-timeline-visible';
const TIMELINE_HEIGHT_KEY = 'workspace-timeline-height';
const COLLAPSED_BOOKS_KEY = 'workspace-collapsed-books';
export const BOARD_SCROLL_KEY = 'board-scroll-left';
const TIMELINE_MIN_HEIGHT = 80;
const TIMELINE_DEFAULT_HEIGHT = 300;

export type WorkspaceDialog =
  | { kind: 'delete'; itemType: 'book' | 'chapter' | 'scene'; id: string; parentId: string; name: string }
  | { kind: 'bulkDeleteChapters'; bookId: string; ids: string[] }
  | { kind: 'bulkDeleteScenes'; ids: string[] }
  | { kind: 'addChapters'; bookId: string }
  | { kind: 'move'; sceneId: string }
  | { kind: 'merge'; sceneIds: string[] };

function readTimelineHeight(text: string | null): number {
  const value = Number(text);
  return Number.isFinite(value) && value >= TIMELINE_MIN_HEIGHT ? value : TIMELINE_DEFAULT_HEIGHT;
}

function readCollapsedBooks(): string[] {
  try {
    const value: unknown = JSON.parse(textStorage().getItem(COLLAPSED_BOOKS_KEY) ?? '[]');
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

/** The board's kept horizontal place in a project: one JSON object of places by project id under BOARD_SCROLL_KEY. */
function boardPlaces(): Record<string, number> {
  try {
    const value: unknown = JSON.parse(textStorage().getItem(BOARD_SCROLL_KEY) ?? '{}');
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, number>) : {};
  } catch {
    return {};
  }
}

export function readBoardScroll(projectId: string): number {
  const left = Number(boardPlaces()[projectId]);
  return Number.isFinite(left) && left > 0 ? left : 0;
}

export function storeBoardScroll(projectId: string, left: number) {
  if (!projectId) return;
  const places = boardPlaces();
  if (places[projectId] === left) return;
  places[projectId] = Math.round(left);
  textStorage().setItem(BOARD_SCROLL_KEY, JSON.stringify(places));
}

interface WorkspaceUiState {
  viewMode: ViewMode;
  boardCardsExpanded: boolean;
  zoom: number;
  collapsedChapters: string[];
  collapsedBooks: string[];
  menu: { x: number; y: number; entries: ContextMenuEntry[] } | null;
  dialog: WorkspaceDialog | null;
  searchOpen: boolean;
  timelineVisible: boolean;
  timelineHeight: number;
  setViewMode(mode: ViewMode): void;
  setBoardCardsExpanded(flag: boolean): void;
  zoomBy(direction: 1 | -1): void;
  resetZoom(): void;
  setCollapsedChapters(ids: string[]): void;
  toggleBookCollapsed(id: string): void;
  openMenu(x: number, y: number, entries: ContextMenuEntry[]): void;
  closeMenu(): void;
  openDialog(dialog: WorkspaceDialog | null): void;
  setSearchOpen(flag: boolean): void;
  setTimelineVisible(flag: boolean): void;
  setTimelineHeight(pixels: number, store?: boolean): void;
}

export const useWorkspaceUi = create<WorkspaceUiState>()((set, get) => ({
  viewMode: textStorage().getItem(VIEW_MODE_KEY) === 'grid' ? 'grid' : 'board',
  boardCardsExpanded: textStorage().getItem(CARDS_EXPANDED_KEY) === 'true',
  zoom: readZoom(textStorage().getItem(ZOOM_KEY)),
  collapsedChapters: [],
  collapsedBooks: readCollapsedBooks(),
  menu: null,
  dialog: null,
  searchOpen: false,
  timelineVisible: textStorage().getItem(TIMELINE_VISIBLE_KEY) !== 'false',
  timelineHeight: readTimelineHeight(textStorage().getItem(TIMELINE_HEIGHT_KEY)),
  setViewMode(viewMode) {
    textStorage().setItem(VIEW_MODE_KEY, viewMode);
    set({ viewMode });
  },
  setBoardCardsExpanded(flag) {
    textStorage().setItem(CARDS_EXPANDED_KEY, String(flag));
    set({ boardCardsExpanded: flag });
  },
  zoomBy(direction) {
    const zoom = stepZoom(get().zoom, direction);
    textStorage().setItem(ZOOM_KEY, String(zoom));
    set({ zoom });
  },
  resetZoom() {
    textStorage().setItem(ZOOM_KEY, '1');
    set({ zoom: 1 });
  },
  setCollapsedChapters: (collapsedChapters) => set({ collapsedChapters }),
  toggleBookCollapsed(id) {
    const current = get().collapsedBooks;
    const collapsedBooks = current.includes(id) ? current.filter((entry) => entry !== id) : [...current, id];
    textStorage().setItem(COLLAPSED_BOOKS_KEY, JSON.stringify(collapsedBooks));
    set({ collapsedBooks });
  },
  openMenu: (x, y, entries) => set({ menu: { x, y, entries } }),
  closeMenu: () => set({ menu: null }),
  openDialog: (dialog) => set({ dialog }),
  setSearchOpen: (searchOpen) => set({ searchOpen }),
  setTimelineVisible(flag) {
    textStorage().setItem(TIMELINE_VISIBLE_KEY, String(flag));
    set({ timelineVisible: flag });
  },
  setTimelineHeight(pixels, store = false) {
    const timelineHeight = Math.max(TIMELINE_MIN_HEIGHT, Math.round(pixels));
    if (store) textStorage().setItem(TIMELINE_HEIGHT_KEY, String(timelineHeight));
    set({ timelineHeight });
  },
}));
