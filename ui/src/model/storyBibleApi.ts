// The story-bible records' fields as the forms edit them: each record without its id.
import type { Character, Item, Location, WorldEntry } from './bibleTypes';

/** A character's fields without its id. */
export type CharacterFields = Omit<Character, 'id'>;
/** A location's fields without its id. */
export type LocationFields = Omit<Location, 'id'>;
/** An item's fields without its id. */
export type ItemFields = Omit<Item, 'id'>;
/** A world entry's fields without its id. */
export type WorldEntryFields = Omit<WorldEntry, 'id'>;

