// A transport for unit tests: answers commands from a table of handlers and routes events in memory.
import { setTransport } from '../ipc';
import { ChannelRouter, EventRouter } from '../ipc/transport';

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
