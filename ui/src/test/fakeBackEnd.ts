// A transport for unit tests: answers commands from a table of handlers and routes events in memory.
import { setTransport } from '../ipc';
import { ChannelRouter, EventRouter } from '../ipc/transport';
import { sceneStamp } from '../model/sceneStamp';

export type Handler = (args: Record<string, unknown>) => unknown;

export function fakeBackEnd(handlers: Record<string, Handler>) {
  const events = new EventRouter();
  const channels = new ChannelRouter();
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  setTransport({
    async invoke(command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      const handler = handlers[command];
      if (!handler) throw `Command ${command} not found`;
      return handler(args);
    },
    async emit(event, payload) {
      events.deliver(event, payload);
    },
    openChannel: (receive) => channels.open(receive),
    closeChannel: (id) => channels.close(id),
    listen: (event, handler) => events.listen(event, handler),
  });
  return { calls, events, channels, handlers };
}

/** The back end's refusal of a write whose base is not the file's text any more. */
export const STALE_REFUSAL = {
  type: 'invalid',
  message:
    'Invalid project: This scene was saved elsewhere (another window or tab) after this page read it, so it was not overwritten. Copy your latest text, then open the chapter again.',
};

/** Scene files kept as the back end keeps them: a write is refused unless its base stamp is the file's text. */
export function stampedSceneFiles(initial: Record<string, string>) {
  const files: Record<string, string> = { ...initial };
  const handlers: Record<string, Handler> = {
    read_manuscript: (args) => files[args.manuscriptPath as string] ?? '',
    write_manuscript: (args) => {
      const path = args.manuscriptPath as string;
      if (args.baseStamp !== sceneStamp(files[path] ?? '')) throw STALE_REFUSAL;
      files[path] = args.content as string;
      return null;
    },
    delete_manuscript: (args) => {
      delete files[args.manuscriptPath as string];
      return null;
    },
  };
  return { files, handlers };
}
