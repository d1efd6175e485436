import { expect, it } from 'vitest';
import { createDesktopTransport } from './desktop';

it('the desktop bridge keeps many calls in flight and gives each its own answer, in whatever order they come', async () => {
  const posted: Array<{ kind: string; id: number; cmd: string; args: { n: number } }> = [];
  window.webkit = { messageHandlers: { ipc: { postMessage: (message: string) => posted.push(JSON.parse(message)) } } };
  const transport = createDesktopTransport();
  const calls = Array.from({ length: 12 }, (_, n) => transport.invoke('read_manuscript', { n }));
  expect(posted.map((message) => message.args.n)).toEqual(Array.from({ length: 12 }, (_, n) => n));
  // Answered back to front, the fifth refused.
  for (const message of [...posted].reverse()) {
    window.__pagoraIpc!.answer(message.id, message.args.n !== 4, message.args.n === 4 ? 'IO error: unreadable' : `text ${message.args.n}`);
  }
  const settled = await Promise.allSettled(calls);
  expect(settled.map((result) => (result.status === 'fulfilled' ? result.value : `refused: ${result.reason}`))).toEqual(
    Array.from({ length: 12 }, (_, n) => (n === 4 ? 'refused: IO error: unreadable' : `text ${n}`)),
  );
});
