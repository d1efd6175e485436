// The rules of the entity pages that need no screen: aliases, the locations' tree order, the item type,
// the knowledge section's event options and the relationship cards' direction.
import type { Location, Relationship, Timeline, TimelineEvent } from '../model/bibleTypes';

/** The aliases held as the text of a JSON array; anything else gives none. */
export function parseAliases(text: string): string[] {
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((alias): alias is string => typeof alias === 'string') : [];
  } catch {
    return [];
  }
}

/** The list with the trimmed alias added, or null when it is empty or already there. */
export function addAlias(aliases: string[], typed: string): string[] | null {
  const alias = typed.trim();
  if (!alias || aliases.includes(alias)) return null;
  return [...aliases, alias];
}

/** The locations in tree order: each followed by its children, "⤷ " and two spaces a level; the rest last. */
export function locationTreeOrder(locations: Location[]): { location: Location; label: string }[] {
  const ordered: { location: Location; label: string }[] = [];
  const placed = new Set<string>();
  const visit = (location: Location, depth: number) => {
    if (placed.has(location.id)) return;
    placed.add(location.id);
    ordered.push({ location, label: depth === 0 ? location.name : `${'⤷ '.padStart(depth * 2 + 2)}${location.name}` });
    for (const child of locations) if (child.parent_id === location.id) visit(child, depth + 1);
  };
  for (const location of locations) if (location.parent_id === null) visit(location, 0);
  for (const location of locations) {
    if (placed.has(location.id)) continue;
    placed.add(location.id);
    ordered.push({ location, label: location.name });
  }
  return ordered;
}

export const ITEM_TYPES: [string, string][] = [
  ['', 'None'],
  ['clue', 'Clue'],
  ['weapon', 'Weapon'],
  ['document', 'Document'],
  ['key', 'Key'],
  ['artifact', 'Artifact'],
  ['red_herring', 'Red Herring'],
  ['mcguffin', 'MacGuffin'],
  ['evidence', 'Evidence'],
  ['token', 'Token / Symbol'],
  ['other', 'Other'],
];

/** What the Type select shows for a stored type, and the custom text beside it. */
export function itemTypeChoice(stored: string): { select: string; custom: string } {
  if (!stored) return { select: '', custom: '' };
  if (ITEM_TYPES.some(([value]) => value === stored)) return { select: stored, custom: '' };
  return { select: 'other', custom: stored };
}

export const itemTypeLabel = (stored: string) => ITEM_TYPES.find(([value]) => value === stored && value !== '')?.[1] ?? stored;

export interface EventOption {
  event: TimelineEvent;
  label: string;
}

/** The events in timeline order: root timelines, each event followed by the timelines that branch from it. */
export function eventOptions(timelines: Timeline[], events: TimelineEvent[]): EventOption[] {
  const options: EventOption[] = [];
  const seen = new Set<string>();
  const listTimeline = (timeline: Timeline, depth: number) => {
    if (seen.has(timeline.id)) return;
    seen.add(timeline.id);
    const own = events.filter((event) => event.timeline_id === timeline.id).sort((a, b) => a.sort_order - b.sort_order);
    for (const event of own) {
      options.push({ event, label: depth === 0 ? event.name : `${' '.repeat(2 * depth)}└ [${timeline.name}] ${event.name}` });
      for (const branch of timelines) if (branch.branch_from_event_id === event.id) listTimeline(branch, depth + 1);
    }
  };
  const roots = timelines.filter((timeline) => !timeline.branch_from_event_id).sort((a, b) => a.sort_order - b.sort_order);
  for (const root of roots) listTimeline(root, 0);
  return options;
}

export type DirectionArrow = '⟷' | '⟶' | '⟵';

export function directionArrow(relationship: Relationship, characterId: string): DirectionArrow {
  if (relationship.bidirectional) return '⟷';
  return relationship.character_a_id === characterId ? '⟶' : '⟵';
}

export type DirectionStep = { kind: 'swap' } | { kind: 'update'; bidirectional: boolean };

/** The calls that move a card's arrow on by one: ⟷ to ⟶ to ⟵ and back to ⟷. */
export function directionSteps(relationship: Relationship, characterId: string): DirectionStep[] {
  switch (directionArrow(relationship, characterId)) {
    case '⟷':
      return relationship.character_a_id === characterId
        ? [{ kind: 'update', bidirectional: false }]
        : [{ kind: 'swap' }, { kind: 'update', bidirectional: false }];
    case '⟶':
      return [{ kind: 'swap' }];
    case '⟵':
      return [{ kind: 'update', bidirectional: true }];
  }
}

/** The other character's id and name of a relationship seen from one character. */
export function otherSide(relationship: Relationship, characterId: string): { id: string; name: string } {
  return relationship.character_a_id === characterId
    ? { id: relationship.character_b_id, name: relationship.character_b_name ?? '' }
    : { id: relationship.character_a_id, name: relationship.character_a_name ?? '' };
}

const ENTITY_IMAGE = /^assets\/entities\/([A-Za-z0-9-]+)\.(jpg|jpeg|png|gif|webp)$/;

/** A stored image path is shown only when it is the entity's own file of "assets/entities/". */
export function isEntityImagePath(path: string, entityId: string): boolean {
  const match = ENTITY_IMAGE.exec(path);
  return match !== null && match[1] === entityId;
}
