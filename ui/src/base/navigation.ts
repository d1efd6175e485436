// The window's page state as the pages use it: the navigation store's actions and readers, run on its current
// state.
import type { PageId } from './pages';
import { actionsOf } from './storeActions';
import { useNavigationStore } from './navigationStore';

const store = () => useNavigationStore.getState();
const action = actionsOf(useNavigationStore);

/** Shows a page, unless the page shown holds unsaved edits that the author has to settle first. */
export const setPage = action('setPage');
/** Shows a page whatever the page shown holds. */
export const forceSetPage = action('forceSetPage');
/** Drops the page change that waits for the author's answer. */
export const clearPendingNav = action('clearPendingNav');
/** Sets the check that a page with unsaved edits runs before it is left. */
export const setDirtyGuard = action('setDirtyGuard');
/** Shows or hides the setup wizard. */
export const setShowSetupWizard = action('setShowSetupWizard');
/** Shows or hides the walkthrough. */
export const setShowWalkthrough = action('setShowWalkthrough');
/** Opens or closes the navigation rail. */
export const setSidebarOpen = action('setSidebarOpen');

/** The page the window shows. */
export const shownPage = (): PageId => store().currentPage;
/** The page a guarded change of page waits to show, or null. */
export const pendingNavTarget = (): PageId | null => store().pendingNavTarget;
