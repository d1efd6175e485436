// The story-bible lists the manuscript views show: characters, locations and items.
import { create } from 'zustand';
import { registerProjectViewReset } from '../frame/projectViews';
import { errorMessage } from '../ipc';
import * as api from './storyBibleApi';
import type { Character, Item, Location } from './types';

interface StoryBibleState {
  projectId: string | null;
  characters: Character[];
  locations: Location[];
  items: Item[];
  error: string | null;
  loadCharacters(projectId: string): Promise<void>;
  loadLocations(projectId: string): Promise<void>;
  loadItems(projectId: string): Promise<void>;
  reset(): void;
}

export const useStoryBibleStore = create<StoryBibleState>()((set, get) => {
  const forProject = (projectId: string) => {
    if (get().projectId !== projectId) set({ projectId, characters: [], locations: [], items: [], error: null });
  };
  const load = async <K extends 'characters' | 'locations' | 'items'>(projectId: string, key: K, read: () => Promise<StoryBibleState[K]>) => {
    forProject(projectId);
    try {
      const list = await read();
      if (get().projectId === projectId) set({ [key]: list } as Pick<StoryBibleState, K>);
    } catch (error) {
      set({ error: errorMessage(error) });
    }
  };
  return {
    projectId: null,
    characters: [],
    locations: [],
    items: [],
    error: null,
    loadCharacters: (projectId) => load(projectId, 'characters', () => api.getAllCharacters(projectId)),
    loadLocations: (projectId) => load(projectId, 'locations', () => api.getAllLocations(projectId)),
    loadItems: (projectId) => load(projectId, 'items', () => api.getAllItems(projectId)),
    reset: () => set({ projectId: null, characters: [], locations: [], items: [], error: null }),
  };
});

/** Loads each list that is still empty for the project. */
export function loadMissingLists(projectId: string): void {
  const store = useStoryBibleStore.getState();
  const fresh = store.projectId !== projectId;
  if (fresh || store.characters.length === 0) void store.loadCharacters(projectId);
  if (fresh || store.locations.length === 0) void store.loadLocations(projectId);
  if (fresh || store.items.length === 0) void store.loadItems(projectId);
}

registerProjectViewReset(() => useStoryBibleStore.getState().reset());
