// Typed calls of the story-bible commands.
import * as calls from '../ipc/calls';
import type { Character, Item, Location, WorldEntry } from './bibleTypes';
import { flatKeys } from '../ipc/flatKeys';

/** Stores an item's fields. */
export const updateItem = (projectId: string, item: Item) =>
  calls.updateItem({ projectId, ...flatKeys(item) });

/** A character's fields without its id. */
export type CharacterFields = Omit<Character, 'id'>;
/** A location's fields without its id. */
export type LocationFields = Omit<Location, 'id'>;
/** An item's fields without its id. */
export type ItemFields = Omit<Item, 'id'>;
/** A world entry's fields without its id. */
export type WorldEntryFields = Omit<WorldEntry, 'id'>;

