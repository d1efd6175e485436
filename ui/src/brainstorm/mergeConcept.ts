// Folds the arguments of one `update_book_concept` call into the concept gathered so far.
import type { BookConcept, ConceptCharacter } from './types';

const SINGLE_VALUES = [
  'genre',
  'subgenre',
  'working_title',
  'premise',
  'setting_location',
  'setting_time_period',
  'target_audience',
  'book_count',
  'estimated_chapters',
  'world_details',
  'narrative_pov',
] as const;

const TEXT_LISTS = ['tone', 'themes', 'key_plot_points', 'inspirations'] as const;

const PLACEHOLDER_MARKS = ['unnamed', 'other ', 'the villagers', 'the townsfolk', '/', '(suggested'];

type Entry = Record<string, unknown>;

const isRecord = (value: unknown): value is Entry => typeof value === 'object' && value !== null && !Array.isArray(value);

const lowerName = (entry: Entry) => String(entry.name ?? '').toLowerCase();

/** A character the model made up as a stand-in or a group, never kept. */
function isPlaceholderCharacter(character: Entry): boolean {
  const name = lowerName(character);
  return PLACEHOLDER_MARKS.some((mark) => name.includes(mark));
}

/** Each new record merges into the old one of the same name (in lower case, its members winning) or is appended. */
function mergeByName<T extends Entry>(old: T[], incoming: T[], skip: (entry: T) => boolean): T[] {
  const result = [...old];
  for (const entry of incoming) {
    if (skip(entry)) continue;
    const at = result.findIndex((existing) => lowerName(existing) === lowerName(entry));
    if (at >= 0) result[at] = { ...result[at], ...entry };
    else result.push(entry);
  }
  return result;
}

const records = <T,>(value: unknown[]): T[] => value.filter(isRecord) as T[];

export function mergeConcept(concept: BookConcept, args: unknown): BookConcept {
  const update: Entry = isRecord(args) ? args : {};
  const replace = update.update_mode === 'replace';
  const next: Record<string, unknown> = { ...concept };

  for (const key of SINGLE_VALUES) if (key in update && update[key] !== undefined) next[key] = update[key];

  for (const key of TEXT_LISTS) {
    const incoming = update[key];
    if (!Array.isArray(incoming)) continue;
    if (replace) next[key] = [...incoming];
    else {
      const list = Array.isArray(next[key]) ? [...(next[key] as unknown[])] : [];
      for (const entry of incoming) if (!list.includes(entry)) list.push(entry);
      next[key] = list;
    }
  }

  if (Array.isArray(update.characters)) {
    const incoming = records<ConceptCharacter>(update.characters);
    const merged = replace ? incoming : mergeByName(concept.characters ?? [], incoming, isPlaceholderCharacter);
    next.characters = merged.filter((character) => !isPlaceholderCharacter(character));
  }

  for (const key of ['items', 'locations'] as const) {
    const incoming = update[key];
    if (!Array.isArray(incoming)) continue;
    const list = records<Entry>(incoming);
    next[key] = replace ? list : mergeByName((concept[key] ?? []) as Entry[], list, () => false);
  }

  return next as BookConcept;
}
