// The relationship, phase and map-position records as the relationship commands answer them.

export type { Relationship } from '../../model/bibleTypes';

export interface RelationshipPhase {
  id: string;
  relationship_id: string;
  type: string;
  label: string;
  start_event_id: string | null;
  end_event_id: string | null;
  start_event_name: string | null;
  end_event_name: string | null;
  sort_order: number;
}

export interface NodePosition {
  character_id: string;
  x: number;
  y: number;
  pinned: boolean;
}
