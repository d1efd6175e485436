// The Settings page's open tab, so that other views can open it on a given tab.
import { create } from 'zustand';

/** The tab the settings page shows. */
export const useSettingsTabStore = create<{ tab: string; setTab(tab: string): void }>()((set) => ({
  tab: 'ai',
  setTab: (tab) => set({ tab }),
}));

/** Shows the settings page on a tab. */
export const openSettingsTab = (tab: string) => useSettingsTabStore.getState().setTab(tab);
