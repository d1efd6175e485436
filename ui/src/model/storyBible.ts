// The story bible as the pages use it: the story-bible store's actions and readers, run on its current state.
import { actionsOf } from '../base/storeActions';
import type { Item } from './bibleTypes';
import { useStoryBibleStore } from './storyBibleStore';

const store = () => useStoryBibleStore.getState();
const action = actionsOf(useStoryBibleStore);

export const loadCharacters = action('loadCharacters');
export const loadLocations = action('loadLocations');
export const loadItems = action('loadItems');
export const loadWorldEntries = action('loadWorldEntries');
export const addCharacter = action('addCharacter');
export const addLocation = action('addLocation');
export const addItem = action('addItem');
export const addWorldEntry = action('addWorldEntry');
export const updateCharacter = action('updateCharacter');
export const updateLocation = action('updateLocation');
export const updateItem = action('updateItem');
export const updateWorldEntry = action('updateWorldEntry');
export const deleteCharacter = action('deleteCharacter');
export const deleteLocation = action('deleteLocation');
export const deleteItem = action('deleteItem');
export const deleteWorldEntry = action('deleteWorldEntry');

/** The project whose records the store holds, or null. */
export const storyBibleProjectId = (): string | null => store().projectId;
export const heldItems = (): Item[] => store().items;
/** The text of the last failed action, or null. */
export const storyBibleError = (): string | null => store().error;
