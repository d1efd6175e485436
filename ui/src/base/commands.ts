// The command registry: each command is registered by id with its handler and, optionally, when it is enabled;
// menus, shortcuts and buttons run it by id. A command for a page that is being shown but not mounted yet
// waits here and runs once the page registers it.

export type CommandHandler = (args?: any) => unknown;

interface Command {
  handler: CommandHandler;
  when?: () => boolean;
}

const commands = new Map<string, Command>();
const waiting = new Map<string, unknown[]>();

function run(command: Command, args: unknown): unknown {
  if (command.when && !command.when()) return undefined;
  return command.handler(args);
}

/** Registers the handler of a command (replacing an earlier one) and runs its waiting calls; answers its removal. */
export function registerCommand(id: string, handler: CommandHandler, when?: () => boolean): () => void {
  const command: Command = { handler, when };
  commands.set(id, command);
  const calls = waiting.get(id);
  if (calls) {
    waiting.delete(id);
    for (const args of calls) run(command, args);
  }
  return () => {
    if (commands.get(id) === command) commands.delete(id);
  };
}

/** Runs a command and answers what its handler answered; one nobody has registered does nothing. */
export function executeCommand(id: string, args?: unknown): unknown {
  const command = commands.get(id);
  return command ? run(command, args) : undefined;
}

/**
 * Runs a command of a page that is being shown: at once when the page has registered it, otherwise once it
 * does (each call once, in order).
 */
export function executeWhenRegistered(id: string, args?: unknown): unknown {
  const command = commands.get(id);
  if (command) return run(command, args);
  waiting.set(id, [...(waiting.get(id) ?? []), args]);
  return undefined;
}

/** Whether calls of the command wait for its page to register it. */
export function hasWaitingCalls(id: string): boolean {
  return waiting.has(id);
}

/** Whether the command is registered and enabled now. */
export function isCommandEnabled(id: string): boolean {
  const command = commands.get(id);
  return !!command && (!command.when || command.when());
}

/**
 * Where a key binding is live: "global" keys work on every page (the frame's own and the menu bar's), a page's
 * keys only while that page is shown, and "review" keys only while the Editor reviews an AI rewrite (the
 * Editor's own keys are off then).
 */
export type KeyScope = 'global' | 'editor' | 'review' | 'workspace' | 'reader';

/** One key binding: the chord, the command it runs and where it is live. */
export interface Keybinding {
  /** "CmdOrCtrl+Shift+F": the modifiers in this order (CmdOrCtrl, Alt, Shift), then the key. */
  chord: string;
  command: string;
  scope: KeyScope;
  /** The id of the menu item that carries the chord as its accelerator. */
  menu?: string;
  /** Run by the frame's own key listener. */
  frame?: boolean;
  /** The key press keeps its default action when the command runs. */
  keepDefault?: boolean;
  /** The key counts whatever modifiers are held with it. */
  anyModifiers?: boolean;
}

/**
 * Every key binding of the interface and its menus, one chord per action in each place it is live. The menu
 * accelerators of the native menu bar are the "menu" entries here.
 */
export const KEYBINDINGS: readonly Keybinding[] = [
  { chord: 'CmdOrCtrl+N', command: 'file.newWorkspace', scope: 'global', menu: 'file-new-workspace' },
  { chord: 'CmdOrCtrl+Shift+T', command: 'file.newFromTemplate', scope: 'global', menu: 'file-new-from-template' },
  { chord: 'CmdOrCtrl+O', command: 'file.open', scope: 'global', menu: 'file-open' },
  // Save stores the entry being edited first, so the story bible's forms need no chord of their own.
  { chord: 'CmdOrCtrl+S', command: 'file.save', scope: 'global', menu: 'file-save' },
  { chord: 'CmdOrCtrl+Shift+S', command: 'file.saveAs', scope: 'global', menu: 'file-save-as' },
  { chord: 'CmdOrCtrl+Shift+E', command: 'export.openDialog', scope: 'global', menu: 'export-dialog', frame: true },
  { chord: 'CmdOrCtrl+Shift+N', command: 'file.newWindow', scope: 'global', menu: 'file-new-window' },
  { chord: 'CmdOrCtrl+Shift+F', command: 'frame.searchWorkspace', scope: 'global', frame: true },
  // The web view's own editing, which acts on the focused text.
  { chord: 'CmdOrCtrl+Z', command: 'edit.undo', scope: 'global' },
  { chord: 'CmdOrCtrl+Shift+Z', command: 'edit.redo', scope: 'global' },
  { chord: 'CmdOrCtrl+X', command: 'edit.cut', scope: 'global' },
  { chord: 'CmdOrCtrl+C', command: 'edit.copy', scope: 'global' },
  { chord: 'CmdOrCtrl+V', command: 'edit.paste', scope: 'global' },
  { chord: 'CmdOrCtrl+A', command: 'edit.selectAll', scope: 'global' },
  { chord: 'CmdOrCtrl+B', command: 'editor.bold', scope: 'editor' },
  { chord: 'CmdOrCtrl+I', command: 'editor.italic', scope: 'editor' },
  { chord: 'CmdOrCtrl+U', command: 'editor.underline', scope: 'editor' },
  { chord: 'CmdOrCtrl+Shift+Enter', command: 'editor.appendScene', scope: 'editor' },
  { chord: 'CmdOrCtrl+Alt+Enter', command: 'editor.splitAtCursor', scope: 'editor' },
  { chord: 'CmdOrCtrl+F', command: 'editor.find', scope: 'editor' },
  { chord: 'CmdOrCtrl+\\', command: 'editor.toggleFocusMode', scope: 'editor' },
  { chord: 'CmdOrCtrl+G', command: 'editor.nextResult', scope: 'editor' },
  { chord: 'CmdOrCtrl+Shift+G', command: 'editor.previousResult', scope: 'editor' },
  { chord: 'Escape', command: 'editor.leaveFocusMode', scope: 'editor', keepDefault: true },
  { chord: 'CmdOrCtrl+Alt+Shift+V', command: 'editor.pastePlainText', scope: 'editor' },
  { chord: 'CmdOrCtrl+Enter', command: 'review.accept', scope: 'review' },
  { chord: 'Escape', command: 'review.reject', scope: 'review' },
  { chord: 'CmdOrCtrl+F', command: 'workspace.toggleSearch', scope: 'workspace' },
  { chord: 'ArrowLeft', command: 'workspace.selectLeft', scope: 'workspace' },
  { chord: 'ArrowRight', command: 'workspace.selectRight', scope: 'workspace' },
  { chord: 'ArrowUp', command: 'workspace.selectUp', scope: 'workspace' },
  { chord: 'ArrowDown', command: 'workspace.selectDown', scope: 'workspace' },
  { chord: 'Delete', command: 'workspace.delete', scope: 'workspace' },
  { chord: 'Backspace', command: 'workspace.deleteBackward', scope: 'workspace' },
  { chord: 'CmdOrCtrl+D', command: 'workspace.duplicate', scope: 'workspace' },
  { chord: 'CmdOrCtrl+Shift+K', command: 'workspace.markClean', scope: 'workspace' },
  // The Reader turns the page without taking the key from the web view (PageDown still scrolls).
  { chord: 'ArrowRight', command: 'reader.nextScene', scope: 'reader', keepDefault: true, anyModifiers: true },
  { chord: 'PageDown', command: 'reader.nextSceneByPage', scope: 'reader', keepDefault: true, anyModifiers: true },
  { chord: 'ArrowLeft', command: 'reader.previousScene', scope: 'reader', keepDefault: true, anyModifiers: true },
  { chord: 'PageUp', command: 'reader.previousSceneByPage', scope: 'reader', keepDefault: true, anyModifiers: true },
  { chord: 'Escape', command: 'reader.close', scope: 'reader', keepDefault: true, anyModifiers: true },
];

/**
 * Whether the key press belongs to the window (a menu item or the frame), so that the writing editor never
 * takes it for a key of its own.
 */
export function isWindowKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): boolean {
  return KEYBINDINGS.some((binding) => (binding.menu || binding.frame) && matchesChord(binding.chord, event));
}

/** The chord of a command, or empty when it has none. */
function chordOf(command: string): string {
  return KEYBINDINGS.find((binding) => binding.command === command)?.chord ?? '';
}

const isMac = () => typeof navigator !== 'undefined' && /Mac/.test(navigator.platform);

const MAC_SYMBOLS: Record<string, string> = { CmdOrCtrl: '⌘', Alt: '⌥', Shift: '⇧', Enter: '↵' };

/** A chord as this platform writes it: "Ctrl+Shift+S" on Linux and Windows, "⌘⇧S" on a Mac. */
export function chordLabel(chord: string, mac = isMac()): string {
  const parts = chord.split('+').map((part) => (part === 'Escape' ? 'Esc' : part));
  if (!mac) return parts.map((part) => (part === 'CmdOrCtrl' ? 'Ctrl' : part)).join('+');
  return parts.map((part) => MAC_SYMBOLS[part] ?? part).join('');
}

/** "Undo (Ctrl+Z)": a tooltip with the command's chord as this platform writes it. */
export function withChord(text: string, command: string, mac = isMac()): string {
  const chord = chordOf(command);
  return chord ? `${text} (${chordLabel(chord, mac)})` : text;
}

/** Whether a key press is the chord: the same key (a letter in either case) and exactly its modifiers. */
export function matchesChord(
  chord: string,
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>,
): boolean {
  if (!chord) return false;
  const parts = chord.split('+');
  return (
    event.key.toLowerCase() === parts[parts.length - 1].toLowerCase() &&
    event.shiftKey === parts.includes('Shift') &&
    event.altKey === parts.includes('Alt') &&
    (event.ctrlKey || event.metaKey) === parts.includes('CmdOrCtrl')
  );
}

/**
 * Runs the enabled command whose chord in the scope the key press is, preventing the press's default action
 * unless its binding keeps it; answers whether one ran.
 */
export function runKeyCommand(scope: KeyScope, event: KeyboardEvent): boolean {
  for (const binding of KEYBINDINGS) {
    const matches = binding.anyModifiers ? event.key.toLowerCase() === binding.chord.toLowerCase() : matchesChord(binding.chord, event);
    if (binding.scope !== scope || !matches) continue;
    const command = commands.get(binding.command);
    if (!command || (command.when && !command.when())) continue;
    if (!binding.keepDefault) event.preventDefault();
    command.handler();
    return true;
  }
  return false;
}

/** Whether the key press is the chord of the command. */
export function isCommandKey(command: string, event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): boolean {
  return matchesChord(chordOf(command), event);
}
