// The relationship, phase and map-position records as the relationship commands answer them.
import type { NodePosition, RelationshipPhase } from '../../ipc/calls';

/** The records as the back end describes them. */
export type { NodePosition, RelationshipPhase };

export type { Relationship } from '../../model/bibleTypes';

