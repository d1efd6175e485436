// The counts a template card lists: those above zero, each with its noun in the singular for one.
import type { TemplatePreview } from './templateCommands';

const NOUNS: [keyof TemplatePreview, string, string][] = [
  ['book_count', 'book', 'books'],
  ['chapter_count', 'chapter', 'chapters'],
  ['scene_count', 'scene', 'scenes'],
  ['character_count', 'character', 'characters'],
  ['location_count', 'location', 'locations'],
  ['item_count', 'item', 'items'],
  ['event_count', 'event', 'events'],
];

export function previewCounts(preview: TemplatePreview): string[] {
  const counts: string[] = [];
  for (const [key, one, many] of NOUNS) {
    const value = preview[key] as number;
    if (value > 0) counts.push(`${value} ${value === 1 ? one : many}`);
  }
  return counts;
}
