// The shape every transport provides; only this folder knows how calls travel.

export type EventHandler = (payload: unknown) => void;

export interface Transport {
  /** Calls a command; resolves with its answer, rejects with its error value. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Sends an application-wide event to every window, this one included. */
  emit(event: string, payload: unknown): Promise<void>;
  /** Registers the receiver of a channel's messages; answers the id the back end is given. */
  openChannel(receive: (message: unknown) => void): string;
  closeChannel(id: string): void;
  /** Subscribes to an application-wide event. */
  listen(event: string, handler: EventHandler): () => void;
}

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
