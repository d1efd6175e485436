// The template document from which `create_project_from_json` makes the brainstormed project.
import { validChapterCount } from './chapterCount';
import { defaultEvents, generatedChapterName, genreBeats, genreColour, structureBeats } from './genreTables';
import type { BookConcept, BookOutline, ConceptCharacter, ConceptItem, ConceptLocation, OutlineChapter, OutlineRelationship } from './types';

const DEFAULT_CHAPTERS = 7;
const CHARACTER_ROLES = ['protagonist', 'antagonist', 'foil', 'supporting', 'minor', 'mentioned'];
const RELATIONSHIP_TYPES = ['sibling', 'romantic', 'mentor', 'rival', 'ally', 'friend', 'parent', 'child', 'suspect', 'victim', 'witness', 'accomplice', 'employer', 'enemy', 'custom'];
const TYPE_ALIASES: Record<string, string> = { love_interest: 'romantic', partner: 'romantic', family: 'custom', colleague: 'ally', boss: 'employer' };

const text = (value: unknown): string => (typeof value === 'string' ? value : value == null ? '' : String(value));
const records = <T,>(value: unknown): T[] =>
  Array.isArray(value) ? (value.filter((entry) => typeof entry === 'object' && entry !== null && !Array.isArray(entry)) as T[]) : [];

/** The name in lower case with every run of characters outside a-z and 0-9 made one "_". */
export function slug(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]+/gu, '_');
}

export function relationshipType(type: unknown): string {
  const value = text(type);
  if (RELATIONSHIP_TYPES.includes(value)) return value;
  return TYPE_ALIASES[value] ?? 'custom';
}

const escapeRegExp = (value: string) => value.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A chapter summary with the stock role words replaced by the concept's named characters. */
function personalised(summary: string, characters: ConceptCharacter[]): string {
  const named = (role: string) => characters.find((c) => c.role === role)?.name;
  const swaps: Array<[string[], string | undefined]> = [
    [['the protagonist', 'our hero'], named('protagonist')],
    [['the antagonist', 'the villain'], named('antagonist')],
    [['the mentor'], named('mentor')],
  ];
  let result = summary;
  for (const [phrases, name] of swaps) {
    if (!name) continue;
    for (const phrase of phrases) result = result.replace(new RegExp(escapeRegExp(phrase), 'gi'), () => text(name));
  }
  return result;
}

/** The outline made from the genre's beats and the story structure when the model gave no chapters. */
export function generatedChapters(concept: BookConcept, count: number): OutlineChapter[] {
  const genre = text(concept.genre).toLowerCase();
  const beats = genreBeats(genre, count);
  const structure = structureBeats(count);
  const plotPoints = Array.isArray(concept.key_plot_points) ? concept.key_plot_points : [];
  const characters = records<ConceptCharacter>(concept.characters);
  return structure.map(({ label, beat }, position) => {
    const point = plotPoints[position];
    const summary = typeof point === 'string' ? point : beats[position] || beat;
    return { name: generatedChapterName(position, count, beats[position], label), summary: personalised(summary, characters) };
  });
}

export function buildTemplateJson(concept: BookConcept, outline: BookOutline | null): string {
  const o: BookOutline = outline ?? {};
  const title = text(o.suggested_title) || text(concept.working_title) || 'Untitled';
  const genre = (text(concept.genre) || 'fiction').toLowerCase();
  const outlineCharacters = records<ConceptCharacter>(o.characters);
  const characters = outlineCharacters.length > 0 ? outlineCharacters : records<ConceptCharacter>(concept.characters);
  const count = validChapterCount(o.chapter_count) ?? validChapterCount(concept.estimated_chapters) ?? DEFAULT_CHAPTERS;
  const outlineChapters = records<OutlineChapter>(o.chapters);
  const chapters = outlineChapters.length > 0 ? outlineChapters : generatedChapters({ ...concept, genre: text(concept.genre) || 'fiction' }, count);

  let locations = records<ConceptLocation>(o.locations);
  if (locations.length === 0) locations = records<ConceptLocation>(concept.locations);
  if (locations.length === 0 && concept.setting_location) {
    const place = text(concept.setting_location);
    const period = text(concept.setting_time_period);
    locations = [{ name: place, location_type: 'setting', description: period ? `${place}, ${period}` : place }];
  }

  const characterKeys = characters.map((c, position) => `$char_${slug(text(c.name))}_${position}`);
  const locationKeys = locations.map((l, position) => `$loc_${slug(text(l.name))}_${position}`);
  const keyOfRole = (role: string) => {
    const at = characters.findIndex((c) => c.role === role);
    return at >= 0 ? characterKeys[at] : null;
  };
  const povCharacter = keyOfRole('protagonist') ?? characterKeys[0] ?? null;
  const description = text(o.summary) || text(concept.premise);
  const tone = Array.isArray(concept.tone) ? concept.tone.map(text).join(', ') : '';

  const resolve = (name: unknown): string | null => {
    const wanted = text(name);
    let at = characters.findIndex((c) => text(c.name) === wanted);
    if (at < 0) at = characters.findIndex((c) => text(c.name).toLowerCase() === wanted.toLowerCase());
    return at >= 0 ? characterKeys[at] : null;
  };
  const relationships: Array<Record<string, string>> = [];
  const outlineRelationships = records<OutlineRelationship>(o.relationships);
  if (outlineRelationships.length > 0) {
    for (const relationship of outlineRelationships) {
      const a = resolve(relationship.character_a);
      const b = resolve(relationship.character_b);
      if (!a || !b) continue;
      relationships.push({
        character_a: a,
        character_b: b,
        type: relationshipType(relationship.type),
        label: text(relationship.label) || `${text(relationship.character_a)} & ${text(relationship.character_b)}`,
      });
    }
  } else {
    const protagonist = keyOfRole('protagonist');
    const pairs: Array<[string | null, string | null, string, string]> = [
      [protagonist, keyOfRole('antagonist'), 'enemy', 'Protagonist vs Antagonist'],
      [protagonist, keyOfRole('love_interest'), 'romantic', 'Romantic interest'],
      [keyOfRole('mentor'), protagonist, 'ally', 'Mentor and student'],
    ];
    for (const [a, b, type, label] of pairs) if (a && b) relationships.push({ character_a: a, character_b: b, type, label });
  }

  const outlineEvents = records<{ name?: unknown; description?: unknown; date?: unknown }>(o.timeline_events);
  const events =
    outlineEvents.length > 0
      ? outlineEvents.map((event, position) => ({
          $ref: `$evt_${position}`,
          timeline: '$main_tl',
          name: text(event.name),
          description: text(event.description),
          ...(text(event.date) ? { event_date: text(event.date) } : {}),
        }))
      : defaultEvents(genre).map(([name, about], position) => ({ $ref: `$evt_${position}`, timeline: '$main_tl', name, description: about }));

  const document = {
    id: 'ai-generated',
    name: title,
    description,
    author: 'AI Brainstorm',
    version: 1,
    books: [{ $ref: '$book', name: title, synopsis: description, concept: text(concept.premise), blurb: '' }],
    chapters: chapters.map((chapter, position) => ({ $ref: `$ch_${position}`, book: '$book', name: text(chapter.name), summary: text(chapter.summary) })),
    scenes: chapters.map((_, position) => ({
      $ref: `$s_${position}`,
      chapter: `$ch_${position}`,
      synopsis: '',
      outline_notes: '',
      pov_character: povCharacter,
      scene_type: 'none',
      characters: [],
      items: [],
      location: null,
      event: null,
      manuscript: '',
    })),
    characters: characters.map((c, position) => ({
      $ref: characterKeys[position],
      name: text(c.name),
      role: CHARACTER_ROLES.includes(text(c.role)) ? text(c.role) : 'supporting',
      description: text(c.description),
      personality: text(c.personality),
      goals: text(c.goals),
      arc_notes: text(c.arc_notes),
    })),
    locations: locations.map((l, position) => ({
      $ref: locationKeys[position],
      name: text(l.name),
      location_type: text(l.location_type) || 'setting',
      description: text(l.description),
      mood: tone,
    })),
    items: records<ConceptItem>(concept.items).map((item, position) => ({
      $ref: `$item_${position}`,
      name: text(item.name),
      item_type: text(item.item_type) || 'object',
      description: text(item.description),
      significance: text(item.significance),
    })),
    relationships,
    timelines: [{ $ref: '$main_tl', name: 'Main Story', color: genreColour(genre) }],
    events,
    knowledge: [],
  };
  return JSON.stringify(document, null, 2);
}
