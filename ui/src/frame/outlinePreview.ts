// Whether the Workspace shows an outline preview that must be accepted or dismissed first, and which one.
import { create } from 'zustand';

interface OutlinePreviewState {
  active: boolean;
  /** The preview the chat handed over; the Workspace sets `active` once it shows it. */
  preview: unknown;
  setActive(flag: boolean): void;
  showPreview(preview: unknown): void;
}

export const useOutlinePreviewStore = create<OutlinePreviewState>()((set) => ({
  active: false,
  preview: null,
  setActive: (active) => set(active ? { active } : { active, preview: null }),
  showPreview: (preview) => set({ preview }),
}));
