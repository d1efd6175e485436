// The frame's global shortcuts, one table of bindings behind one key listener: Ctrl/Cmd+Shift+F searches the
// Workspace and Ctrl/Cmd+Shift+E opens the export dialog.
import { executeCommand, executeWhenRegistered, registerCommand } from '../base/commands';
import { useNavigationStore } from '../base/navigationStore';

interface Keybinding {
  /** The key in lower case, pressed with Ctrl or Cmd and Shift. */
  key: string;
  command: string;
}

export const KEYBINDINGS: Keybinding[] = [
  { key: 'f', command: 'frame.searchWorkspace' },
  { key: 'e', command: 'export.openDialog' },
];

/** Shows the Workspace and opens its search; the search command waits for the page when it is not shown yet. */
function searchWorkspace(): void {
  const navigation = useNavigationStore.getState();
  if (navigation.currentPage !== 'workspace') navigation.setPage('workspace');
  executeWhenRegistered('workspace.openSearch');
}

export function handleShortcut(event: KeyboardEvent): void {
  if (!(event.ctrlKey || event.metaKey) || !event.shiftKey) return;
  const key = event.key.toLowerCase();
  const binding = KEYBINDINGS.find((candidate) => candidate.key === key);
  if (!binding) return;
  event.preventDefault();
  executeCommand(binding.command);
}

export function startShortcuts(): () => void {
  const stopCommand = registerCommand('frame.searchWorkspace', searchWorkspace);
  document.addEventListener('keydown', handleShortcut);
  return () => {
    stopCommand();
    document.removeEventListener('keydown', handleShortcut);
  };
}
