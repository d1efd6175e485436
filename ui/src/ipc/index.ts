// The one module that knows how the interface reaches the back end. Everything else imports from here.
import { windowLabel } from './address';
import { createDesktopTransport, hasDesktopBridge } from './desktop';
import { createHttpTransport } from './http';
import type { ProjectClaims, Transport } from './types';

let transport: Transport | null = null;

function current(): Transport {
  if (!transport) transport = hasDesktopBridge() ? createDesktopTransport() : createHttpTransport(windowLabel());
  return transport;
}

/** Replaces the transport (tests). */
export function setTransport(next: Transport | null): void {
  transport = next;
}

/** Calls a back-end command with camelCase arguments. Rejects with an error object or a text. */
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return current().invoke(command, args) as Promise<T>;
}

/** A channel argument: the back end sends messages on it while a long command runs. */
export class Channel<T = unknown> {
  readonly id: string;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = current().openChannel((message) => this.onmessage(message as T));
  }

  close(): void {
    current().closeChannel(this.id);
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

/** Subscribes to an application-wide event; answers the unsubscribe function. */
export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  return current().listen(event, (payload) => handler(payload as T));
}

/** Sends an application-wide event to every window. */
export function emit(event: string, payload: unknown = null): Promise<void> {
  return current().emit(event, payload);
}

/** How long to wait for other windows' answers to an application event, by the way events travel here. */
export function answerWaitMs(): number {
  return current().answerWaitMs ?? 150;
}

/** Which page holds which project, where the back end keeps that record; null where the windows ask each other. */
export function projectClaims(): ProjectClaims | null {
  return current().claims ?? null;
}

/** The event every page hears when the program is asked to end: it writes what it owes and answers. */
export const CLOSING_EVENT = 'pagora://closing';

/** The author's text of a failed call: the AppError's message, or the text itself. */
export function errorMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message);
  return String(error);
}

/** The address from which the page loads a file of the application-data folder (a cover, an image). */
export function fileUrl(path: string): string {
  if (hasDesktopBridge()) return `pagora://asset/${encodeURIComponent(path)}`;
  return `/asset?path=${encodeURIComponent(path)}`;
}

/** The label of this window ("main" for the first). */
export function currentWindowLabel(): string {
  return windowLabel();
}

export type { ProjectClaim, ProjectClaims, ProjectHolder, Transport } from './types';
