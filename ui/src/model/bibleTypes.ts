import type { Character, Item, KnowledgeEntry, Location, Relationship, Timeline, TimelineEvent, WorldEntry } from '../ipc/calls';

/** The records as the back end describes them. */
export type { Character, Item, KnowledgeEntry, Location, Relationship, Timeline, TimelineEvent, WorldEntry };

