// The window's page state as the pages use it: the navigation store's actions and readers, run on its current
// state.
import type { PageId } from './pages';
import { actionsOf } from './storeActions';
import { useNavigationStore } from './navigationStore';

const store = () => useNavigationStore.getState();
const action = actionsOf(useNavigationStore);

export const setPage = action('setPage');
export const forceSetPage = action('forceSetPage');
export const clearPendingNav = action('clearPendingNav');
export const setDirtyGuard = action('setDirtyGuard');
export const setShowSetupWizard = action('setShowSetupWizard');
export const setShowWalkthrough = action('setShowWalkthrough');
export const setSidebarOpen = action('setSidebarOpen');

/** The page the window shows. */
export const shownPage = (): PageId => store().currentPage;
/** The page a guarded change of page waits to show, or null. */
export const pendingNavTarget = (): PageId | null => store().pendingNavTarget;
