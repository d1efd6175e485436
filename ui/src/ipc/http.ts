// The loopback-server transport: fetch for calls, a polled queue for channel messages and events.
import { pageToken } from './address';
import { ChannelRouter, EventRouter } from './transport';
import type { ProjectClaim, ProjectClaims, ProjectHolder, Transport } from './types';

/** What the server tells the page in place of a native shell (its menu, About text, documents folder). */
export async function fetchPageShell(): Promise<unknown> {
  const response = await fetch(`/ipc/shell?token=${encodeURIComponent(pageToken())}`, { cache: 'no-store' });
  if (!response.ok) throw `The server did not describe its menu (${response.status}).`;
  return response.json();
}

// Requests sent while the page is going away are made to outlive it; the browser takes such bodies up to
// 64 KiB in all, so a larger one goes as a plain request.
const KEEPALIVE_BODY_LIMIT = 60_000;
let leaving = false;

/** Runs `send` so that the requests it starts at once survive the page's unload. */
export function sendingWhileLeaving<T>(send: () => T): T {
  leaving = true;
  try {
    return send();
  } finally {
    leaving = false;
  }
}

// The count of queued messages that a poll covers, and that a streaming call's answer waits for.
const THROUGH_HEADER = 'X-Pagora-Through';

function randomId(): string {
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

export function createHttpTransport(windowLabel: string): Transport {
  const token = pageToken();
  const client = randomId();
  const events = new EventRouter();
  const channels = new ChannelRouter();
  let polling = false;
  let inFlight = false;
  let again = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The server counts the messages it queues; `through` is the count that the page's last poll covered.
  let through = 0;
  const waiting: Array<{ count: number; release: () => void }> = [];

  // Events and channel messages wait in a queue on the server. Poll again at once while messages
  // flow or an answer waits for them, and after a short pause otherwise; no request is ever held open,
  // so the page goes idle.
  const poll = async () => {
    inFlight = true;
    again = false;
    let delay = 120;
    try {
      const url = `/ipc/poll?token=${encodeURIComponent(token)}&client=${encodeURIComponent(client)}`;
      const response = await fetch(url, { cache: 'no-store' });
      if (response.ok) {
        const messages = (await response.json()) as Array<
          { kind: 'event'; event: string; payload: unknown } | { kind: 'channel'; id: string; message: unknown }
        >;
        for (const message of messages) {
          if (message.kind === 'event') events.deliver(message.event, message.payload);
          else channels.deliver(message.id, message.message);
        }
        const covered = Number(response.headers.get(THROUGH_HEADER));
        if (Number.isFinite(covered) && covered > through) through = covered;
        for (let index = waiting.length - 1; index >= 0; index--) {
          if (waiting[index].count <= through) waiting.splice(index, 1)[0].release();
        }
        if (messages.length > 0 || again || waiting.length > 0) delay = 0;
      } else {
        delay = 1000;
      }
    } catch {
      delay = 1000;
    }
    inFlight = false;
    timer = setTimeout(poll, delay);
  };
  const connect = () => {
    if (polling) return;
    polling = true;
    void poll();
  };
  const pollNow = () => {
    connect();
    if (inFlight) {
      again = true;
      return;
    }
    clearTimeout(timer);
    void poll();
  };
  // A call that streamed answers with the count its messages reached: the answer is handed on only
  // after they have all been delivered, so a page may close its channel when the call settles.
  const delivered = (count: number): Promise<void> => {
    if (count <= through) return Promise.resolve();
    return new Promise((release) => {
      waiting.push({ count, release });
      pollNow();
    });
  };

  const post = async (path: string, body: unknown): Promise<Response> => {
    const text = JSON.stringify(body);
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': token },
      body: text,
      keepalive: leaving && text.length <= KEEPALIVE_BODY_LIMIT,
    });
    if (response.status === 403) throw 'This page was not opened from the address that `pagora serve` printed.';
    return response;
  };

  const holderOf = async (response: Response): Promise<ProjectHolder | null> => {
    if (!response.ok) throw `The server did not answer the project claim (${response.status}).`;
    const answer = (await response.json()) as { holder: ProjectHolder | null };
    return answer.holder ?? null;
  };
  // The back end keeps this page's claim while it polls; a page going away lets go at once. Claims
  // are counted, so one overtaken by a later one (the last, sent as the page unloads) changes nothing.
  let claimCount = 0;
  // From the page's unloading on, it claims nothing (a restore still running would claim for a page gone).
  let unloading = false;
  const claims: ProjectClaims = {
    async holder(projectId, filePath) {
      return holderOf(await post('/ipc/project-holder', { client, projectId, filePath }));
    },
    async hold(claim: ProjectClaim | null) {
      if (unloading && claim) return null;
      claimCount += 1;
      return holderOf(await post('/ipc/project-claim', { client, window: windowLabel, sequence: claimCount, ...(claim ?? {}) }));
    },
    async closed(ok, error) {
      await post('/ipc/closed', { client, ok, error });
    },
  };
  if (typeof window !== 'undefined') {
    window.addEventListener('pagehide', () => {
      unloading = true;
      sendingWhileLeaving(() => claims.hold(null)).catch((error) => console.error('Letting go of the project failed:', error));
    });
    window.addEventListener('pageshow', (event) => {
      if (event.persisted) unloading = false;
    });
  }

  connect();
  return {
    claims,
    async invoke(command, args) {
      const response = await post('/ipc/invoke', { cmd: command, args, client, window: windowLabel });
      const answer = (await response.json()) as { ok: boolean; value: unknown };
      const count = Number(response.headers.get(THROUGH_HEADER) ?? NaN);
      if (Number.isFinite(count)) await delivered(count);
      if (!answer.ok) throw answer.value;
      return answer.value;
    },
    async emit(event, payload) {
      await post('/ipc/emit', { event, payload });
    },
    openChannel(receive) {
      connect();
      return channels.open(receive);
    },
    closeChannel(id) {
      channels.close(id);
    },
    listen(event, handler) {
      connect();
      return events.listen(event, handler);
    },
  };
}
