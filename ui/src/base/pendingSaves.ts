// The saves this page still owes: every form registers while it holds unsaved edits, and closing the
// window, quitting, reloading or leaving the page writes them all first (see `keepLastWords`).
import { useLayoutEffect, useRef } from 'react';
import { create } from 'zustand';
import { errorMessage } from '../ipc';
import { guardLeaving } from '../ipc/window';
import { actionsOf } from './storeActions';

export interface PendingSave {
  /** Writes the unsaved edits; rejects (or answers false) when they could not be stored. */
  flush(): Promise<unknown>;
  /** Whether edits are still unsaved; an entry without it counts as pending while registered. */
  pending?(): boolean;
}

const entries = new Set<PendingSave>();

/** Registers a save still to be made; answers the function that withdraws it. */
export function registerPendingSave(save: PendingSave): () => void {
  const entry = { ...save };
  entries.add(entry);
  return () => {
    entries.delete(entry);
  };
}

const isPending = (entry: PendingSave) => (entry.pending ? entry.pending() : true);

/** Whether a save is pending or failing. */
export function hasPendingSaves(): boolean {
  return [...entries].some(isPending);
}

/**
 * Writes every pending save at once; rejects with the failures' texts when any failed. The writes are
 * sent before this returns, so a page that is going away has them on their way.
 */
export async function flushPendingSaves(): Promise<void> {
  const running = [...entries].filter(isPending).map((entry) => {
    try {
      return Promise.resolve(entry.flush());
    } catch (error) {
      return Promise.reject(error);
    }
  });
  const results = await Promise.allSettled(running);
  const failures: string[] = [];
  for (const result of results) {
    if (result.status === 'rejected') failures.push(errorMessage(result.reason));
    else if (result.value === false) failures.push('A save did not go through.');
  }
  if (failures.length > 0) throw failures.join(' ');
}

interface CloseFailureState {
  /** Why the window stayed open: a pending save failed while it was closing. */
  failure: string | null;
  /** The saves went through and packing the project file failed. */
  fileFailed: boolean;
  /** True while the window writes what it owes before it closes. */
  closing: boolean;
  dismiss(): void;
}

export const useCloseFailureStore = create<CloseFailureState>()((set) => ({
  failure: null,
  fileFailed: false,
  closing: false,
  dismiss: () => set({ failure: null, fileFailed: false }),
}));

export const dismissCloseFailure = actionsOf(useCloseFailureStore)('dismiss');

/**
 * The window's guard: before it closes or its page unloads, every pending save is written. Before the
 * window closes or the program ends, `closing` runs after them (packing the project file); its failure
 * keeps the window open with the failure shown, as a failed save does.
 */
export function keepLastWords(closing?: () => Promise<void>): () => void {
  const flush = async () => {
    try {
      await flushPendingSaves();
      useCloseFailureStore.setState({ failure: null, fileFailed: false });
    } catch (error) {
      useCloseFailureStore.setState({ failure: errorMessage(error), fileFailed: false });
      throw error;
    }
  };
  return guardLeaving({
    pending: hasPendingSaves,
    flush,
    async close() {
      useCloseFailureStore.setState({ closing: true });
      try {
        await flush();
        if (!closing) return;
        try {
          await closing();
        } catch (error) {
          useCloseFailureStore.setState({ failure: errorMessage(error), fileFailed: true });
          throw `The project file was not written: ${errorMessage(error)}`;
        }
      } finally {
        useCloseFailureStore.setState({ closing: false });
      }
    },
  });
}

/**
 * Registers `flush` while `pending` holds (a form with unsaved edits); the latest `flush` given runs.
 * `stillPending` tells, when asked, whether the edits are still unsaved.
 */
export function usePendingSave(pending: boolean, flush: () => Promise<unknown>, stillPending?: () => boolean): void {
  const latest = useRef({ flush, stillPending });
  latest.current = { flush, stillPending };
  // Registered during the commit of the edit itself, so a window closed right after typing has it.
  useLayoutEffect(() => {
    if (!pending) return undefined;
    return registerPendingSave({
      flush: () => latest.current.flush(),
      pending: () => latest.current.stillPending?.() ?? true,
    });
  }, [pending]);
}
