// The shapes of a brainstorm: the conversation, the gathered concept, the final outline and the turn's events.

export interface BrainstormMessage {
  role: 'user' | 'assistant';
  content: string;
}

export interface ConceptCharacter {
  name?: string;
  role?: string;
  description?: string;
  personality?: string;
  goals?: string;
  arc_notes?: string;
  [key: string]: unknown;
}

export interface ConceptLocation {
  name?: string;
  location_type?: string;
  description?: string;
  [key: string]: unknown;
}

export interface ConceptItem {
  name?: string;
  item_type?: string;
  description?: string;
  significance?: string;
  [key: string]: unknown;
}

/** The concept merged from `update_book_concept` arguments; a member is present once a call supplied it. */
export interface BookConcept {
  genre?: string;
  subgenre?: string;
  working_title?: string;
  premise?: string;
  setting_location?: string;
  setting_time_period?: string;
  target_audience?: string;
  book_count?: number;
  estimated_chapters?: number;
  world_details?: string;
  narrative_pov?: string;
  tone?: string[];
  themes?: string[];
  key_plot_points?: string[];
  inspirations?: string[];
  characters?: ConceptCharacter[];
  locations?: ConceptLocation[];
  items?: ConceptItem[];
}

export interface OutlineChapter {
  name?: string;
  summary?: string;
}

export interface OutlineRelationship {
  character_a?: string;
  character_b?: string;
  type?: string;
  label?: string;
}

interface OutlineEvent {
  name?: string;
  description?: string;
  date?: string;
}

/** The arguments of `ready_to_create`, as the model sent them. */
export interface BookOutline {
  suggested_title?: string;
  chapter_count?: number;
  summary?: string;
  characters?: ConceptCharacter[];
  chapters?: OutlineChapter[];
  locations?: ConceptLocation[];
  relationships?: OutlineRelationship[];
  timeline_events?: OutlineEvent[];
}

export type BrainstormEvent =
  | { type: 'token'; data: string }
  | { type: 'tool_call'; data: { name: string; arguments: unknown } }
  | { type: 'done'; data: { content: string } }
  | { type: 'error'; data: string };
