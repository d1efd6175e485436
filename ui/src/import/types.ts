import type { FinaliseCharacter, FinaliseEvent, FinaliseItem, FinaliseLocation, FinaliseRelationshipChange, FinaliseResult, ParsedManuscript } from '../ipc/calls';

/** The records as the back end describes them. */
export type { FinaliseResult, ParsedManuscript };

/** An extracted record: what the import finalises of it, and how often the manuscript names it. */
export interface ExtractedCharacter extends FinaliseCharacter {
  mentions: number;
}

export interface ExtractedLocation extends FinaliseLocation {
  mentions: number;
}

export interface ExtractedItem extends FinaliseItem {
  mentions: number;
}

export interface ExtractedEvent extends FinaliseEvent {
  chapter_index: number | null;
}

export interface ExtractedRelationship {
  character_a: string;
  character_b: string;
  relationship_type: string;
  label: string;
  description: string;
  changes?: FinaliseRelationshipChange[];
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

