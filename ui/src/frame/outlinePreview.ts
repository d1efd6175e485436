// Whether the Workspace shows an outline preview that must be accepted or dismissed first.
import { create } from 'zustand';

export const useOutlinePreviewStore = create<{ active: boolean; setActive(flag: boolean): void }>()((set) => ({
  active: false,
  setActive: (active) => set({ active }),
}));
