// The story-bible records as the story-bible commands answer them.

export interface Character {
  id: string;
  name: string;
  aliases: string;
  role: string;
  description: string;
  appearance: string;
  personality: string;
  speaking_style: string;
  backstory: string;
  goals: string;
  strengths: string;
  weaknesses: string;
  arc_notes: string;
  featured_image: string;
}

export interface Location {
  id: string;
  name: string;
  aliases: string;
  parent_id: string | null;
  location_type: string;
  description: string;
  mood: string;
  sensory: string;
  history: string;
  featured_image: string;
}

export interface Item {
  id: string;
  name: string;
  item_type: string;
  created_date: string;
  description: string;
  provenance: string;
  significance: string;
  requires_resolution: boolean;
  introduced_in_scene_id: string | null;
  resolved_in_scene_id: string | null;
  featured_image: string;
}

export interface Timeline {
  id: string;
  name: string;
  sort_order: number;
  branch_from_event_id: string | null;
  color: string;
}

export interface TimelineEvent {
  id: string;
  timeline_id: string;
  name: string;
  description: string;
  sort_order: number;
  is_shared: boolean;
  event_date: string | null;
}

export interface KnowledgeEntry {
  id: string;
  entity_type: string;
  entity_id: string;
  event_id: string;
  event_name: string | null;
  timeline_id: string | null;
  timeline_name: string | null;
  content: string;
}

export interface WorldEntry {
  id: string;
  name: string;
  category: string;
  content: string;
  featured_image: string;
}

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
