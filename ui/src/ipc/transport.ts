// The routers every transport uses to deliver events and channel messages.
import type { EventHandler } from './types';

export type { EventHandler } from './types';

/** Routes application events to their subscribers. */
export class EventRouter {
  private handlers = new Map<string, Set<EventHandler>>();

  listen(event: string, handler: EventHandler): () => void {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    set.add(handler);
    return () => set?.delete(handler);
  }

  deliver(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }
}

/** Routes channel messages to their receivers. */
export class ChannelRouter {
  private next = 1;
  private receivers = new Map<string, (message: unknown) => void>();

  open(receive: (message: unknown) => void): string {
    const id = String(this.next++);
    this.receivers.set(id, receive);
    return id;
  }

  close(id: string): void {
    this.receivers.delete(id);
  }

  deliver(id: string, message: unknown): void {
    this.receivers.get(id)?.(message);
  }
}
