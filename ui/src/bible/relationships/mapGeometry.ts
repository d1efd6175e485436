// The relationship map's geometry: node sizes, bundles of parallel lines, the force layout and the fit.
import { forceCollide, forceCenter, forceLink, forceManyBody, forceSimulation, type SimulationNodeDatum } from 'd3-force';
import type { Relationship } from './records';

export interface Point {
  x: number;
  y: number;
}

export interface MapCharacter {
  id: string;
  name: string;
  role: string;
  featured_image: string;
}

const RADII: Record<string, number> = { protagonist: 24, antagonist: 22, foil: 20, supporting: 16, minor: 12, mentioned: 9 };
const BUNDLE_SPACING = 5;
const FIT_MARGIN = 60;
const FIT_MAX_SCALE = 1.5;

export function nodeRadius(role: string): number {
  return RADII[role] ?? 14;
}

/** A name cut to 16 characters: the first 15 and "…". */
export function mapLabel(name: string): string {
  return name.length > 16 ? `${name.slice(0, 15)}…` : name;
}

/** The id with every character other than a letter or digit removed, for clip path ids. */
export function idPart(id: string): string {
  return id.replace(/[^A-Za-z0-9]/g, '');
}

export interface BundleSlot {
  relationship: Relationship;
  key: string;
  source: string;
  target: string;
  index: number;
  count: number;
}

/** Each relationship with its bundle (its unordered pair), the bundle's source and target and its number in it. */
export function bundleSlots(relationships: Relationship[]): BundleSlot[] {
  const bundles = new Map<string, { source: string; target: string; members: Relationship[] }>();
  for (const relationship of relationships) {
    const [a, b] = [relationship.character_a_id, relationship.character_b_id];
    const key = a < b ? `${a}__${b}` : `${b}__${a}`;
    const bundle = bundles.get(key) ?? { source: a, target: b, members: [] };
    bundle.members.push(relationship);
    bundles.set(key, bundle);
  }
  const slots: BundleSlot[] = [];
  for (const [key, bundle] of bundles) {
    bundle.members.forEach((relationship, index) =>
      slots.push({ relationship, key, source: bundle.source, target: bundle.target, index, count: bundle.members.length }),
    );
  }
  return slots;
}

/**
 * The line of one slot: the bundle's axis offset by the slot's place, cut at both circles, and drawn from the
 * relationship's own A to its own B so an arrowhead always sits at B.
 */
export function slotLine(slot: BundleSlot, source: Point, target: Point, sourceRadius: number, targetRadius: number) {
  const dx = target.x - source.x;
  const dy = target.y - source.y;
  const length = Math.hypot(dx, dy) || 1;
  const ux = dx / length;
  const uy = dy / length;
  const offset = (slot.index - (slot.count - 1) / 2) * BUNDLE_SPACING;
  const px = -uy * offset;
  const py = ux * offset;
  const start = { x: source.x + ux * sourceRadius + px, y: source.y + uy * sourceRadius + py };
  const end = { x: target.x - ux * targetRadius + px, y: target.y - uy * targetRadius + py };
  const forward = slot.relationship.character_a_id === slot.source;
  return forward ? { x1: start.x, y1: start.y, x2: end.x, y2: end.y } : { x1: end.x, y1: end.y, x2: start.x, y2: start.y };
}

/** The characters drawn: those in at least one relationship, in the character list's order. */
export function drawnCharacters<T extends { id: string }>(characters: T[], relationships: Relationship[]): T[] {
  const related = new Set(relationships.flatMap((r) => [r.character_a_id, r.character_b_id]));
  return characters.filter((character) => related.has(character.id));
}

/** The focused character and those one relationship away from it. */
export function focusGroup(focus: string, relationships: Relationship[]): Set<string> {
  const group = new Set([focus]);
  for (const r of relationships) {
    if (r.character_a_id === focus) group.add(r.character_b_id);
    if (r.character_b_id === focus) group.add(r.character_a_id);
  }
  return group;
}

interface LayoutNode extends SimulationNodeDatum {
  id: string;
  radius: number;
}

/** Lays out the characters without a kept position by 300 steps of the force simulation; kept ones stay fixed. */
export function forceLayout(
  characters: MapCharacter[],
  relationships: Relationship[],
  width: number,
  height: number,
  kept: Map<string, Point> = new Map(),
): Map<string, Point> {
  const loose = characters.filter((c) => !kept.has(c.id));
  const count = Math.max(1, loose.length);
  const cx = width / 2;
  const cy = height / 2;
  const ring = 0.3 * Math.min(width, height);
  const nodes: LayoutNode[] = characters.map((character) => {
    const fixed = kept.get(character.id);
    if (fixed) return { id: character.id, radius: nodeRadius(character.role), x: fixed.x, y: fixed.y, fx: fixed.x, fy: fixed.y };
    const angle = (2 * Math.PI * loose.indexOf(character)) / count - Math.PI / 2;
    return { id: character.id, radius: nodeRadius(character.role), x: cx + ring * Math.cos(angle), y: cy + ring * Math.sin(angle) };
  });
  const ids = new Set(nodes.map((node) => node.id));
  const springs = relationships
    .filter((r) => ids.has(r.character_a_id) && ids.has(r.character_b_id))
    .map((r) => ({ source: r.character_a_id, target: r.character_b_id }));
  const simulation = forceSimulation<LayoutNode>(nodes)
    .force('charge', forceManyBody<LayoutNode>().strength(-400))
    .force('centre', forceCenter<LayoutNode>(cx, cy).strength(0.1))
    .force('link', forceLink<LayoutNode, { source: string; target: string }>(springs).id((node) => node.id).distance(160))
    .force('collide', forceCollide<LayoutNode>((node) => node.radius + 20))
    .stop();
  simulation.tick(300);
  return new Map(nodes.map((node) => [node.id, { x: node.x!, y: node.y! }]));
}

/** The zoom that shows every cached position with its radius, a margin of 60 and a scale of at most 1.5. */
export function fitTransform(points: { x: number; y: number; radius: number }[], width: number, height: number) {
  if (points.length === 0 || width <= 0 || height <= 0) return null;
  const left = Math.min(...points.map((p) => p.x - p.radius)) - FIT_MARGIN;
  const right = Math.max(...points.map((p) => p.x + p.radius)) + FIT_MARGIN;
  const top = Math.min(...points.map((p) => p.y - p.radius)) - FIT_MARGIN;
  const bottom = Math.max(...points.map((p) => p.y + p.radius)) + FIT_MARGIN;
  const scale = Math.min(width / (right - left), height / (bottom - top), FIT_MAX_SCALE);
  return { k: scale, x: width / 2 - scale * ((left + right) / 2), y: height / 2 - scale * ((top + bottom) / 2) };
}
