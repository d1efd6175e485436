// Whether the Workspace shows an outline preview that must be accepted or dismissed first, and who hears
// how it ended (the chat panel marks its message).
import { create } from 'zustand';

export const useOutlinePreviewStore = create<{ active: boolean; setActive(flag: boolean): void }>()((set) => ({
  active: false,
  setActive: (active) => set({ active }),
}));

export type PreviewOutcome = 'accepted' | 'dismissed';

const resolvedHandlers = new Set<(outcome: PreviewOutcome) => void>();

/** Registers a handler of the preview's outcome; answers its removal. */
export function onOutlinePreviewResolved(handler: (outcome: PreviewOutcome) => void): () => void {
  resolvedHandlers.add(handler);
  return () => resolvedHandlers.delete(handler);
}

export function outlinePreviewResolved(outcome: PreviewOutcome): void {
  for (const handler of resolvedHandlers) handler(outcome);
}
