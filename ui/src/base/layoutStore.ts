// Panel layout, kept under "pagora-layout" as an object of exactly three members.
import { create } from 'zustand';
import { actionsOf } from './storeActions';
import { textStorage } from './storage';

/** The storage key of the panel layout. */
export const LAYOUT_KEY = 'pagora-layout';
/** The narrowest the chat panel can be dragged, in pixels. */
export const CHAT_PANEL_MIN = 300;
/** The widest the chat panel can be dragged, in pixels. */
export const CHAT_PANEL_MAX = 640;

/** Which side panels are open and how wide the chat panel is. */
export interface Layout {
  sceneContextOpen: boolean;
  chatPanelOpen: boolean;
  chatPanelWidth: number;
}

interface LayoutState extends Layout {
  setSceneContextOpen(flag: boolean): void;
  setChatPanelOpen(flag: boolean): void;
  toggleSceneContext(): void;
  toggleChatPanel(): void;
  setChatPanelWidth(pixels: number): void;
}

/** The layout before the author has changed it. */
export const LAYOUT_DEFAULTS: Layout = { sceneContextOpen: false, chatPanelOpen: false, chatPanelWidth: 360 };

/** A chat panel width kept within its bounds. */
export function clampChatPanelWidth(pixels: number): number {
  if (!Number.isFinite(pixels)) return LAYOUT_DEFAULTS.chatPanelWidth;
  return Math.min(CHAT_PANEL_MAX, Math.max(CHAT_PANEL_MIN, pixels));
}

/** The stored record over the defaults; text that is not a JSON object counts as empty. */
export function readLayout(text: string | null): Layout {
  let stored: Record<string, unknown> = {};
  try {
    const value: unknown = text === null ? {} : JSON.parse(text);
    if (value && typeof value === 'object' && !Array.isArray(value)) stored = value as Record<string, unknown>;
  } catch {
    stored = {};
  }
  const flag = (key: keyof Layout) =>
    typeof stored[key] === 'boolean' ? (stored[key] as boolean) : (LAYOUT_DEFAULTS[key] as boolean);
  return {
    sceneContextOpen: flag('sceneContextOpen'),
    chatPanelOpen: flag('chatPanelOpen'),
    chatPanelWidth:
      typeof stored.chatPanelWidth === 'number'
        ? clampChatPanelWidth(stored.chatPanelWidth)
        : LAYOUT_DEFAULTS.chatPanelWidth,
  };
}

/** The panel layout, kept in storage. */
export const useLayoutStore = create<LayoutState>()((set, get) => {
  const write = (change: Partial<Layout>) => {
    set(change);
    const { sceneContextOpen, chatPanelOpen, chatPanelWidth } = get();
    textStorage().setItem(LAYOUT_KEY, JSON.stringify({ sceneContextOpen, chatPanelOpen, chatPanelWidth }));
  };
  return {
    ...readLayout(textStorage().getItem(LAYOUT_KEY)),
    setSceneContextOpen: (sceneContextOpen) => write({ sceneContextOpen }),
    setChatPanelOpen: (chatPanelOpen) => write({ chatPanelOpen }),
    toggleSceneContext: () => write({ sceneContextOpen: !get().sceneContextOpen }),
    toggleChatPanel: () => write({ chatPanelOpen: !get().chatPanelOpen }),
    setChatPanelWidth: (pixels) => write({ chatPanelWidth: clampChatPanelWidth(pixels) }),
  };
});

// For the pages: the store's actions and readers, run on its current state.
const layoutAction = actionsOf(useLayoutStore);

/** Opens or closes the chat panel. */
export const setChatPanelOpen = layoutAction('setChatPanelOpen');
/** Opens or closes the scene context panel. */
export const toggleSceneContext = layoutAction('toggleSceneContext');
/** Sets the chat panel's width, kept within its bounds. */
export const setChatPanelWidth = layoutAction('setChatPanelWidth');

/** Whether the chat panel is open now. */
export const isChatPanelOpen = (): boolean => useLayoutStore.getState().chatPanelOpen;
/** The chat panel's width now. */
export const heldChatPanelWidth = (): number => useLayoutStore.getState().chatPanelWidth;
