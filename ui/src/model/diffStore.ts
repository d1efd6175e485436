// The review of an AI rewrite: the chapter as it was asked about and the rewrite that would replace a range.
import { create } from 'zustand';

/** The rewrite under review: the AI text and the range it would replace. */
export interface DiffRequest {
  aiHtml: string;
  from: number;
  to: number;
  hasSelection: boolean;
}

interface DiffState {
  active: boolean;
  snapshot: string;
  request: DiffRequest | null;
  source: 'chat' | null;
  enterDiffMode(snapshot: string, request: DiffRequest, source?: 'chat'): void;
  exitDiffMode(): void;
}

/** The review of an AI rewrite, while one is shown. */
export const useDiffStore = create<DiffState>()((set) => ({
  active: false,
  snapshot: '',
  request: null,
  source: null,
  enterDiffMode: (snapshot, request, source = 'chat') => set({ active: true, snapshot, request, source }),
  exitDiffMode: () => set({ active: false, snapshot: '', request: null, source: null }),
}));

/** Starts the review of an AI rewrite of the chapter held as `snapshot`. */
export const enterDiffMode = (snapshot: string, request: DiffRequest, source?: 'chat') =>
  useDiffStore.getState().enterDiffMode(snapshot, request, source);
/** Ends the review of an AI rewrite. */
export const exitDiffMode = () => useDiffStore.getState().exitDiffMode();
/** A rewrite is under review. */
export const inDiffMode = (): boolean => useDiffStore.getState().active;
