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
