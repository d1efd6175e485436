import { render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { ChannelRouter, EventRouter } from '../ipc/transport';
import { StartPage } from './StartPage';

afterEach(() => setTransport(null));

it('shows the version the back end answers', async () => {
  const events = new EventRouter();
  const channels = new ChannelRouter();
  setTransport({
    invoke: async () => '1.0.1',
    emit: async () => {},
    openChannel: (r) => channels.open(r),
    closeChannel: (id) => channels.close(id),
    listen: (e, h) => events.listen(e, h),
  });
  render(<StartPage />);
  expect(await screen.findByText('Version 1.0.1')).toBeTruthy();
});
