import { afterEach, describe, expect, it } from 'vitest';
import { Channel, errorMessage, fileUrl, invoke, setTransport, type Transport } from './index';
import { ChannelRouter, EventRouter } from './transport';

function fakeTransport(answers: Record<string, unknown>): Transport & { channels: ChannelRouter } {
  const channels = new ChannelRouter();
  const events = new EventRouter();
  return {
    channels,
    async invoke(command, args) {
      if (!(command in answers)) throw `Command ${command} not found`;
      return { answer: answers[command], args: JSON.parse(JSON.stringify(args)) };
    },
    async emit(event, payload) {
      events.deliver(event, payload);
    },
    openChannel: (receive) => channels.open(receive),
    closeChannel: (id) => channels.close(id),
    listen: (event, handler) => events.listen(event, handler),
  };
}

afterEach(() => setTransport(null));

describe('ipc', () => {
  it('sends channels as their id and routes their messages', async () => {
    const transport = fakeTransport({ pull_ollama_model: null });
    setTransport(transport);
    const seen: unknown[] = [];
    const channel = new Channel<{ type: string }>((m) => seen.push(m));
    const result = (await invoke<{ args: { onEvent: string } }>('pull_ollama_model', { onEvent: channel })).args;
    expect(result.onEvent).toBe(`__CHANNEL__:${channel.id}`);
    transport.channels.deliver(channel.id, { type: 'progress' });
    expect(seen).toEqual([{ type: 'progress' }]);
  });

  it('tells the author the message of any failure', async () => {
    setTransport(fakeTransport({}));
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
    expect(errorMessage({ type: 'not_found', message: 'Project not found at path: x' })).toBe('Project not found at path: x');
    expect(errorMessage('plain')).toBe('plain');
  });

  it('loads data-folder files through the server outside the desktop', () => {
    expect(fileUrl('/home/a/.local/share/Pagora/projects/p/assets/covers/c 1.png')).toBe(
      '/asset?path=%2Fhome%2Fa%2F.local%2Fshare%2FPagora%2Fprojects%2Fp%2Fassets%2Fcovers%2Fc%201.png',
    );
  });
});
