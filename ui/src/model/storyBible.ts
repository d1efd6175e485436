// The story bible as the pages use it: the story-bible store's actions and readers, run on its current state.
import { actionsOf } from '../base/storeActions';
import type { Item } from './bibleTypes';
import { useStoryBibleStore } from './storyBibleStore';

const store = () => useStoryBibleStore.getState();
const action = actionsOf(useStoryBibleStore);

/** Reads the project's characters. */
export const loadCharacters = action('loadCharacters');
/** Reads the project's locations. */
export const loadLocations = action('loadLocations');
/** Reads the project's items. */
export const loadItems = action('loadItems');
/** Reads the project's world entries. */
export const loadWorldEntries = action('loadWorldEntries');
/** Adds a character; answers it. */
export const addCharacter = action('addCharacter');
/** Adds a location; answers it. */
export const addLocation = action('addLocation');
/** Adds an item; answers it. */
export const addItem = action('addItem');
/** Adds a world entry; answers it. */
export const addWorldEntry = action('addWorldEntry');
/** Stores a character's fields; answers whether they were stored. */
export const updateCharacter = action('updateCharacter');
/** Stores a location's fields; answers whether they were stored. */
export const updateLocation = action('updateLocation');
/** Stores an item's fields; answers whether they were stored. */
export const updateItem = action('updateItem');
/** Stores a world entry's fields; answers whether they were stored. */
export const updateWorldEntry = action('updateWorldEntry');
/** Deletes a character. */
export const deleteCharacter = action('deleteCharacter');
/** Deletes a location. */
export const deleteLocation = action('deleteLocation');
/** Deletes an item. */
export const deleteItem = action('deleteItem');
/** Deletes a world entry. */
export const deleteWorldEntry = action('deleteWorldEntry');

/** The project whose records the store holds, or null. */
export const storyBibleProjectId = (): string | null => store().projectId;
/** The held items. */
export const heldItems = (): Item[] => store().items;
/** The text of the last failed action, or null. */
export const storyBibleError = (): string | null => store().error;
