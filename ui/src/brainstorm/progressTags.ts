// The row of tags that shows which parts of the concept have been gathered.
import { validChapterCount } from './chapterCount';
import type { BookConcept, BookOutline } from './types';

export interface ProgressTag {
  label: string;
  /** Shown beside the label; a tag without one shows a check mark. */
  detail: string | null;
}

const SETTING_LIMIT = 30;

const text = (value: unknown): string => (typeof value === 'string' ? value : value == null ? '' : String(value));
const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** The outline's list when it has entries, else the concept's. */
const preferred = (outline: unknown, concept: unknown) => (listOf(outline).length > 0 ? listOf(outline) : listOf(concept));

function shortened(value: string): string {
  const chars = Array.from(value);
  return chars.length > SETTING_LIMIT ? `${chars.slice(0, SETTING_LIMIT - 2).join('')}…` : value;
}

export function progressTags(concept: BookConcept, outline: BookOutline | null): ProgressTag[] {
  const tags: ProgressTag[] = [];
  const add = (label: string, detail: string | null = null) => tags.push({ label, detail });
  const genre = text(concept.genre);
  if (genre) add('Genre', concept.subgenre ? `${genre} / ${text(concept.subgenre)}` : genre);
  if (concept.premise) add('Premise');
  const characters = preferred(outline?.characters, concept.characters);
  if (characters.length > 0) add('Characters', String(characters.length));
  const location = text(concept.setting_location);
  if (location) add('Setting', shortened(concept.setting_time_period ? `${location}, ${text(concept.setting_time_period)}` : location));
  const locations = preferred(outline?.locations, concept.locations);
  if (locations.length > 0) add('Locations', String(locations.length));
  if (listOf(concept.themes).length > 0) add('Themes', String(listOf(concept.themes).length));
  const chapters = validChapterCount(outline?.chapter_count) ?? validChapterCount(concept.estimated_chapters);
  if (chapters !== null) add('Structure', `${chapters} ch`);
  if (listOf(concept.tone).length > 0) add('Tone');
  if (concept.narrative_pov) add('POV', text(concept.narrative_pov));
  if (listOf(concept.items).length > 0) add('Items', String(listOf(concept.items).length));
  return tags;
}
