// The relationship, phase and map-position records as the relationship commands answer them.

export interface Relationship {
  id: string;
  character_a_id: string;
  character_b_id: string;
  character_a_name: string | null;
  character_b_name: string | null;
  type: string;
  label: string;
  bidirectional: boolean;
  event_id: string | null;
}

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
