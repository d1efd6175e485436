// The frame's global shortcuts behind one key listener, with their chords from the command registry's table:
// Ctrl/Cmd+Shift+F searches the Workspace and Ctrl/Cmd+Shift+E opens the export dialog.
import { executeCommand, executeWhenRegistered, isCommandKey, KEYBINDINGS, registerCommand } from '../base/commands';
import { setPage, shownPage } from '../base/navigation';

/** The commands the frame runs on their chords; the menu bar runs the other global ones. */
const FRAME_COMMANDS = KEYBINDINGS.filter((binding) => binding.frame).map((binding) => binding.command);

/** Shows the Workspace and opens its search; the search command waits for the page when it is not shown yet. */
function searchWorkspace(): void {
  if (shownPage() !== 'workspace') setPage('workspace');
  executeWhenRegistered('workspace.openSearch');
}

export function handleShortcut(event: KeyboardEvent): void {
  const command = FRAME_COMMANDS.find((candidate) => isCommandKey(candidate, event));
  if (!command) return;
  event.preventDefault();
  executeCommand(command);
}

export function startShortcuts(): () => void {
  const stopCommand = registerCommand('frame.searchWorkspace', searchWorkspace);
  document.addEventListener('keydown', handleShortcut);
  return () => {
    stopCommand();
    document.removeEventListener('keydown', handleShortcut);
  };
}
