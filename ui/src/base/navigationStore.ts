// The frame's page state of one window.
import { create } from 'zustand';
import { useFocusStore } from './focusStore';
import type { PageId } from './pages';

/** How a new project starts: empty, from a template, by import or from a brainstorm. */
export type NewProjectAction = 'new-workspace' | 'new-from-template' | 'new-from-ai-chat';

interface NavigationState {
  currentPage: PageId;
  pendingNavTarget: PageId | null;
  sidebarOpen: boolean;
  showSetupWizard: boolean;
  showWalkthrough: boolean;
  setPage(page: PageId): void;
  forceSetPage(page: PageId): void;
  clearPendingNav(): void;
  /** Registers the one guard (replacing any other) or removes it with null. */
  setDirtyGuard(guard: (() => boolean) | null): void;
  setShowSetupWizard(flag: boolean): void;
  setShowWalkthrough(flag: boolean): void;
  setSidebarOpen(flag: boolean): void;
  toggleSidebar(): void;
}

// Outside the observable state: replacing it must not re-render anything.
let dirtyGuard: (() => boolean) | null = null;

/** The page shown, the page change waiting on unsaved edits, and the overlays. */
export const useNavigationStore = create<NavigationState>()((set) => {
  const show = (page: PageId) => {
    set({ currentPage: page, pendingNavTarget: null });
    useFocusStore.getState().setActivePage(page);
  };
  return {
    currentPage: 'welcome',
    pendingNavTarget: null,
    sidebarOpen: true,
    showSetupWizard: false,
    showWalkthrough: false,
    setPage: (page) => {
      if (dirtyGuard && dirtyGuard()) {
        set({ pendingNavTarget: page });
        return;
      }
      show(page);
    },
    forceSetPage: show,
    clearPendingNav: () => set({ pendingNavTarget: null }),
    setDirtyGuard: (guard) => {
      dirtyGuard = guard;
    },
    setShowSetupWizard: (showSetupWizard) => set({ showSetupWizard }),
    setShowWalkthrough: (showWalkthrough) => set({ showWalkthrough }),
    setSidebarOpen: (sidebarOpen) => set({ sidebarOpen }),
    toggleSidebar: () => set((state) => ({ sidebarOpen: !state.sidebarOpen })),
  };
});
