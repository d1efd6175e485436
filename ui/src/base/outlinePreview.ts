// Whether the Workspace shows an outline preview that must be accepted or dismissed first, which one the
// chat handed over, and who hears how it ended (the chat panel marks its message).
import { create } from 'zustand';
import { actionsOf } from './storeActions';

interface OutlinePreviewState {
  active: boolean;
  /** The preview the chat handed over; the Workspace sets `active` once it shows it. */
  preview: unknown;
  setActive(flag: boolean): void;
  showPreview(preview: unknown): void;
}

/** The outline preview waiting for the author's answer, if any. */
export const useOutlinePreviewStore = create<OutlinePreviewState>()((set) => ({
  active: false,
  preview: null,
  setActive: (active) => set(active ? { active } : { active, preview: null }),
  showPreview: (preview) => set({ preview }),
}));

/** Shows an outline preview on the Workspace. */
export const showOutlinePreview = actionsOf(useOutlinePreviewStore)('showPreview');
/** The Workspace shows a preview that must be accepted or dismissed first. */
export const outlinePreviewPending = (): boolean => useOutlinePreviewStore.getState().active;

/** How the author answered an outline preview. */
export type PreviewOutcome = 'accepted' | 'dismissed';

const resolvedHandlers = new Set<(outcome: PreviewOutcome) => void>();

/** Registers a handler of the preview's outcome; answers its removal. */
export function onOutlinePreviewResolved(handler: (outcome: PreviewOutcome) => void): () => void {
  resolvedHandlers.add(handler);
  return () => resolvedHandlers.delete(handler);
}

/** Tells the waiting proposal how the author answered the outline preview. */
export function outlinePreviewResolved(outcome: PreviewOutcome): void {
  for (const handler of resolvedHandlers) handler(outcome);
}
