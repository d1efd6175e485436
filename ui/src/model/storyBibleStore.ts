// The story-bible lists of the open project and the actions of the entity pages on them.
import { create } from 'zustand';
import { registerProjectViewReset } from '../base/projectViews';
import { onProjectChange } from './projectChanges';
import { errorMessage } from '../ipc';
import * as api from './storyBibleApi';
import type { Character, Item, Location, WorldEntry } from './bibleTypes';
import {
  addCharacter,
  addItem,
  addLocation,
  addWorldEntry,
  deleteCharacter,
  deleteItem,
  deleteLocation,
  deleteWorldEntry,
  getAllCharacters,
  getAllItems,
  getAllLocations,
  getAllWorldEntries,
  updateCharacter,
  updateLocation,
  updateWorldEntry,
} from '../ipc/calls';
import { flatKeys } from '../ipc/flatKeys';
import { updateItem } from '../ipc/calls';

type ListKey = 'characters' | 'locations' | 'items' | 'worldEntries';

interface StoryBibleState {
  projectId: string | null;
  characters: Character[];
  locations: Location[];
  items: Item[];
  worldEntries: WorldEntry[];
  isLoading: boolean;
  error: string | null;
  loadCharacters(projectId: string): Promise<void>;
  loadLocations(projectId: string): Promise<void>;
  loadItems(projectId: string): Promise<void>;
  loadWorldEntries(projectId: string): Promise<void>;
  /** Each add answers the new record, or null when it failed. */
  addCharacter(projectId: string, name: string, role: string): Promise<Character | null>;
  addLocation(projectId: string, name: string): Promise<Location | null>;
  addItem(projectId: string, name: string): Promise<Item | null>;
  addWorldEntry(projectId: string, name: string, category: string): Promise<WorldEntry | null>;
  /** Each update answers whether it was stored; a failure's text is kept as `error`. */
  updateCharacter(projectId: string, id: string, form: api.CharacterFields): Promise<boolean>;
  updateLocation(projectId: string, id: string, form: api.LocationFields): Promise<boolean>;
  updateItem(projectId: string, id: string, form: api.ItemFields): Promise<boolean>;
  updateWorldEntry(projectId: string, id: string, form: api.WorldEntryFields): Promise<boolean>;
  deleteCharacter(projectId: string, id: string): Promise<void>;
  deleteLocation(projectId: string, id: string): Promise<void>;
  deleteItem(projectId: string, id: string): Promise<void>;
  deleteWorldEntry(projectId: string, id: string): Promise<void>;
  reset(): void;
}

const emptyLists = { characters: [], locations: [], items: [], worldEntries: [] };

/** The project's characters, locations, items and world entries. */
export const useStoryBibleStore = create<StoryBibleState>()((set, get) => {
  const forProject = (projectId: string) => {
    if (get().projectId !== projectId) set({ projectId, ...emptyLists, error: null });
  };
  const load = async <K extends ListKey>(projectId: string, key: K, read: () => Promise<StoryBibleState[K]>) => {
    forProject(projectId);
    set({ isLoading: true });
    try {
      const list = await read();
      if (get().projectId === projectId) set({ [key]: list } as Pick<StoryBibleState, K>);
    } catch (error) {
      set({ error: errorMessage(error) });
    } finally {
      set({ isLoading: false });
    }
  };
  const loaders: Record<ListKey, (projectId: string) => Promise<void>> = {
    characters: (projectId) => load(projectId, 'characters', () => getAllCharacters({ projectId })),
    locations: (projectId) => load(projectId, 'locations', () => getAllLocations({ projectId })),
    items: (projectId) => load(projectId, 'items', () => getAllItems({ projectId })),
    worldEntries: (projectId) => load(projectId, 'worldEntries', () => getAllWorldEntries({ projectId })),
  };
  const add = async <T,>(projectId: string, key: ListKey, run: () => Promise<T>): Promise<T | null> => {
    try {
      const record = await run();
      await loaders[key](projectId);
      return record;
    } catch (error) {
      set({ error: errorMessage(error) });
      return null;
    }
  };
  const update = async (projectId: string, key: ListKey, run: () => Promise<unknown>): Promise<boolean> => {
    try {
      await run();
      set({ error: null });
      await loaders[key](projectId);
      return true;
    } catch (error) {
      set({ error: errorMessage(error) });
      return false;
    }
  };
  const remove = async (projectId: string, key: ListKey, run: () => Promise<unknown>): Promise<void> => {
    try {
      await run();
      await loaders[key](projectId);
    } catch (error) {
      set({ error: errorMessage(error) });
    }
  };
  return {
    projectId: null,
    ...emptyLists,
    isLoading: false,
    error: null,
    loadCharacters: loaders.characters,
    loadLocations: loaders.locations,
    loadItems: loaders.items,
    loadWorldEntries: loaders.worldEntries,
    addCharacter: (projectId, name, role) => add(projectId, 'characters', () => addCharacter({ projectId, name, role })),
    addLocation: (projectId, name) => add(projectId, 'locations', () => addLocation({ projectId, name })),
    addItem: (projectId, name) => add(projectId, 'items', () => addItem({ projectId, name })),
    addWorldEntry: (projectId, name, category) => add(projectId, 'worldEntries', () => addWorldEntry({ projectId, name, category })),
    updateCharacter: (projectId, id, form) => update(projectId, 'characters', () => updateCharacter({ projectId, id, ...flatKeys(form) })),
    updateLocation: (projectId, id, form) => update(projectId, 'locations', () => updateLocation({ projectId, id, ...flatKeys(form), aliases: form.aliases || '[]', parentId: form.parent_id ?? null })),
    updateItem: (projectId, id, form) => update(projectId, 'items', () => updateItem({ projectId, ...flatKeys(({ ...form, id })) })),
    updateWorldEntry: (projectId, id, form) => update(projectId, 'worldEntries', () => updateWorldEntry({ projectId, id, ...flatKeys(form) })),
    deleteCharacter: (projectId, id) => remove(projectId, 'characters', () => deleteCharacter({ projectId, id })),
    deleteLocation: (projectId, id) => remove(projectId, 'locations', () => deleteLocation({ projectId, id })),
    deleteItem: (projectId, id) => remove(projectId, 'items', () => deleteItem({ projectId, id })),
    deleteWorldEntry: (projectId, id) => remove(projectId, 'worldEntries', () => deleteWorldEntry({ projectId, id })),
    reset: () => set({ projectId: null, ...emptyLists, isLoading: false, error: null }),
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

const reloadList = (load: (store: StoryBibleState) => (projectId: string) => Promise<void>) => (projectId: string) => {
  const store = useStoryBibleStore.getState();
  if (store.projectId === projectId) void load(store)(projectId);
};
onProjectChange(['characters'], reloadList((store) => store.loadCharacters));
onProjectChange(['locations'], reloadList((store) => store.loadLocations));
onProjectChange(['items'], reloadList((store) => store.loadItems));
onProjectChange(['world_entries'], reloadList((store) => store.loadWorldEntries));
