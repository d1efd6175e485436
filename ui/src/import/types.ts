import type { FinaliseResult, ParsedManuscript } from '../ipc/calls';

/** The records as the back end describes them. */
export type { FinaliseResult, ParsedManuscript };

export interface ExtractedCharacter {
  name: string;
  aliases: string[];
  role: string;
  description: string;
  personality: string;
  appearance: string;
  mentions: number;
}

export interface ExtractedLocation {
  name: string;
  location_type: string;
  description: string;
  mentions: number;
}

export interface ExtractedItem {
  name: string;
  item_type: string;
  description: string;
  significance: string;
  mentions: number;
}

export interface ExtractedEvent {
  name: string;
  description: string;
  chapter_index: number | null;
}

interface ExtractedRelationshipChange {
  new_type: string;
  new_label: string;
  trigger: string;
}

export interface ExtractedRelationship {
  character_a: string;
  character_b: string;
  relationship_type: string;
  label: string;
  description: string;
  changes?: ExtractedRelationshipChange[];
}

export interface ChapterEntities {
  chapter_index: number;
  character_names: string[];
  location_names: string[];
  item_names: string[];
}

export interface ExtractionResult {
  characters: ExtractedCharacter[];
  locations: ExtractedLocation[];
  items: ExtractedItem[];
  events: ExtractedEvent[];
  relationships?: ExtractedRelationship[];
  chapter_entities?: ChapterEntities[];
  /** Passes whose call failed or whose reply could not be read. */
  failed_passes?: number;
}

/** What a long read of a manuscript (a PDF's pages) tells as it goes. */
export type ParseEvent = { type: 'progress'; data: { page: number; pages: number } };

export type ExtractionEvent =
  | { type: 'progress'; data: { chunk: number; total_chunks: number } }
  | { type: 'rate_limited'; data: { retry_after_secs: number } }
  | { type: 'done'; data: ExtractionResult }
  | { type: 'error'; data: string }
  | { type: 'cancelled' };

