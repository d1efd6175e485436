// What the author did that was not stored: each failure is shown as a notice naming it, with Retry where
// the step can run again. Steps the page can do without go through bestEffort instead.
import { create } from 'zustand';
import { errorMessage } from '../ipc';

export interface FailureNotice {
  id: number;
  /** What was not stored and why ("Not stored: your chat message. Database error: …"). */
  text: string;
  retry?: () => Promise<unknown>;
}

/** Notices kept at once; the oldest gives way. */
const MOST_NOTICES = 4;

export const useFailureNotices = create<{ notices: FailureNotice[]; dialogHosts: number }>(() => ({ notices: [], dialogHosts: 0 }));

let nextId = 1;

const noticeText = (what: string, error: unknown) => `Not stored: ${what}. ${errorMessage(error)}`;

/** Shows that `what` ("your chat message") was not stored; `retry`, when given, runs the step again. */
export function showNotStored(what: string, error: unknown, retry?: () => Promise<unknown>): void {
  console.error(`[page] Not stored: ${what}:`, error);
  const text = noticeText(what, error);
  const id = nextId++;
  const notice: FailureNotice = {
    id,
    text,
    retry: retry && (async () => {
      try {
        await retry();
        dismissNotice(id);
      } catch (again) {
        useFailureNotices.setState((s) => ({ notices: s.notices.map((n) => (n.id === id ? { ...n, text: noticeText(what, again) } : n)) }));
      }
    }),
  };
  useFailureNotices.setState((s) => ({ notices: [...s.notices.filter((n) => n.text !== text), notice].slice(-MOST_NOTICES) }));
}

/** Runs `step`, which stores what the author did; a failure is shown (with Retry) and answers false. */
export async function storeOrShow(what: string, step: () => Promise<unknown>): Promise<boolean> {
  try {
    await step();
    return true;
  } catch (error) {
    showNotStored(what, error, step);
    return false;
  }
}

export function dismissNotice(id: number): void {
  useFailureNotices.setState((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
}
