// The frame's two global shortcuts: Ctrl/Cmd+Shift+F (search the Workspace) and +E (export).
import { requestExportDialog } from './menuEvents';
import { useNavigationStore } from './navigationStore';

export function handleShortcut(event: KeyboardEvent): void {
  if (!(event.ctrlKey || event.metaKey) || !event.shiftKey) return;
  const key = event.key.toLowerCase();
  if (key === 'f') {
    event.preventDefault();
    const navigation = useNavigationStore.getState();
    if (navigation.currentPage === 'workspace') {
      window.dispatchEvent(new Event('workspace-search-open'));
    } else {
      navigation.setPage('workspace');
      setTimeout(() => window.dispatchEvent(new Event('workspace-search-open')), 100);
    }
  } else if (key === 'e') {
    event.preventDefault();
    requestExportDialog();
  }
}

export function startShortcuts(): () => void {
  document.addEventListener('keydown', handleShortcut);
  return () => document.removeEventListener('keydown', handleShortcut);
}
