// The family tree's structure and layout: parents above children, couples side by side, trees left to right.
import { hierarchy, tree, type HierarchyPointNode } from 'd3-hierarchy';

export const FAMILY_TYPES = ['parent', 'child', 'sibling', 'romantic', 'spouse', 'grandparent'];
export const FAMILY_RADIUS = 18;
const NODE_SIZE = 120;
const PARTNER_HALF = 50;
const FIRST_TREE_X = 40;
const TREE_GAP = 120;
const MIN_NEIGHBOUR = FAMILY_RADIUS * 2 + 20;

export interface FamilyLink {
  a: string;
  b: string;
  type: string;
}

export interface FamilyStructure {
  members: string[];
  parents: Map<string, string[]>;
  children: Map<string, string[]>;
  partners: Map<string, { id: string; type: string }>;
  /** Each sibling pair once, in list order. */
  siblings: [string, string][];
}

interface FamilyCouple {
  first: string;
  partner: string;
  type: string;
  centre: number;
  y: number;
}

interface FamilyParentLink {
  parent: string;
  x: number;
  y: number;
  children: { id: string; x: number; y: number }[];
}

/** Two siblings joined by their own line: those whose shared parent does not join them already. */
interface FamilySiblingLink {
  a: string;
  b: string;
  from: { x: number; y: number };
  to: { x: number; y: number };
}

export interface FamilyLayout {
  positions: Map<string, { x: number; y: number }>;
  couples: FamilyCouple[];
  parentLinks: FamilyParentLink[];
  siblings: FamilySiblingLink[];
}

const push = (map: Map<string, string[]>, key: string, value: string) => {
  const list = map.get(key) ?? [];
  if (!list.includes(value)) list.push(value);
  map.set(key, list);
};

/** Who is whose parent and partner, from the family relationships in list order. */
export function familyStructure(links: FamilyLink[]): FamilyStructure {
  const members: string[] = [];
  const parents = new Map<string, string[]>();
  const children = new Map<string, string[]>();
  const partners = new Map<string, { id: string; type: string }>();
  const siblings: [string, string][] = [];
  const member = (id: string) => !members.includes(id) && members.push(id);
  for (const link of links) {
    if (!FAMILY_TYPES.includes(link.type)) continue;
    member(link.a);
    member(link.b);
    if (link.type === 'parent' || link.type === 'grandparent') {
      push(parents, link.b, link.a);
      push(children, link.a, link.b);
    } else if (link.type === 'child') {
      push(parents, link.a, link.b);
      push(children, link.b, link.a);
    } else if (link.type === 'spouse') {
      partners.set(link.a, { id: link.b, type: 'spouse' });
      partners.set(link.b, { id: link.a, type: 'spouse' });
    } else if (link.type === 'sibling') {
      const known = siblings.some(([p, q]) => (p === link.a && q === link.b) || (p === link.b && q === link.a));
      if (link.a !== link.b && !known) siblings.push([link.a, link.b]);
    } else if (link.type === 'romantic') {
      if (!partners.has(link.a)) partners.set(link.a, { id: link.b, type: 'romantic' });
      if (!partners.has(link.b)) partners.set(link.b, { id: link.a, type: 'romantic' });
    }
  }
  for (const shared of parents.values()) {
    for (let i = 0; i < shared.length; i += 1) {
      for (let j = i + 1; j < shared.length; j += 1) {
        const [p, q] = [shared[i], shared[j]];
        if (!partners.has(p)) partners.set(p, { id: q, type: 'spouse' });
        if (!partners.has(q)) partners.set(q, { id: p, type: 'spouse' });
      }
    }
  }
  return { members, parents, children, partners, siblings };
}

interface TreeNode {
  id: string;
  partner: string | null;
  coupleType: string;
  children: TreeNode[];
}

/** The forest of tree nodes, each character placed once. */
export function familyForest(structure: FamilyStructure): TreeNode[] {
  const { members, parents, children, partners, siblings } = structure;
  const placed = new Set<string>();
  const build = (id: string): TreeNode => {
    placed.add(id);
    const mate = partners.get(id);
    const node: TreeNode = { id, partner: null, coupleType: 'spouse', children: [] };
    if (mate && !placed.has(mate.id)) {
      node.partner = mate.id;
      node.coupleType = mate.type;
      placed.add(mate.id);
    }
    const kids = [...(children.get(id) ?? [])];
    if (node.partner) for (const kid of children.get(node.partner) ?? []) if (!kids.includes(kid)) kids.push(kid);
    for (const kid of kids) if (!placed.has(kid)) node.children.push(build(kid));
    return node;
  };
  let roots = members.filter((id) => (parents.get(id) ?? []).length === 0);
  if (roots.length === 0 && members.length > 0) roots = [members[0]];
  const forest: TreeNode[] = [];
  // A root's siblings without parents of their own stand in the trees right after its own.
  const plant = (root: string) => {
    if (placed.has(root)) return;
    forest.push(build(root));
    for (const [p, q] of siblings) {
      const other = p === root ? q : q === root ? p : null;
      if (other && roots.includes(other)) plant(other);
    }
  };
  for (const root of roots) plant(root);
  for (const id of members) if (!placed.has(id)) forest.push(build(id));
  return forest;
}

const weight = (node: HierarchyPointNode<TreeNode>) => (node.data.partner ? 1.8 : 1);

/** Every character's centre, the couples and the parent links of the family tree. */
export function familyLayout(links: FamilyLink[]): FamilyLayout {
  const structure = familyStructure(links);
  const forest = familyForest(structure);
  const positions = new Map<string, { x: number; y: number }>();
  const couples: FamilyCouple[] = [];
  const origins: { node: TreeNode; coupleIndex: number | null }[] = [];
  const layout = tree<TreeNode>()
    .nodeSize([NODE_SIZE, NODE_SIZE])
    .separation((a, b) => (weight(a) + weight(b)) / 2 + (a.parent === b.parent ? 0 : 0.2));
  let start = FIRST_TREE_X;
  for (const root of forest) {
    const nodes = layout(hierarchy(root, (node) => node.children)).descendants();
    const left = Math.min(...nodes.map((node) => node.x));
    const shift = start - left;
    let right = -Infinity;
    for (const node of nodes) {
      const x = node.x + shift;
      const y = node.depth * NODE_SIZE + NODE_SIZE / 2;
      right = Math.max(right, x + PARTNER_HALF);
      if (node.data.partner) {
        positions.set(node.data.id, { x: x - PARTNER_HALF, y });
        positions.set(node.data.partner, { x: x + PARTNER_HALF, y });
        couples.push({ first: node.data.id, partner: node.data.partner, type: node.data.coupleType, centre: x, y });
        origins.push({ node: node.data, coupleIndex: couples.length - 1 });
      } else {
        positions.set(node.data.id, { x, y });
        origins.push({ node: node.data, coupleIndex: null });
      }
    }
    start = right + TREE_GAP + FIRST_TREE_X;
  }
  spreadRows(positions);
  for (const couple of couples) {
    const a = positions.get(couple.first)!;
    const b = positions.get(couple.partner)!;
    couple.centre = (a.x + b.x) / 2;
  }
  const parentLinks: FamilyParentLink[] = [];
  for (const { node, coupleIndex } of origins) {
    if (node.children.length === 0) continue;
    const own = positions.get(node.id)!;
    parentLinks.push({
      parent: node.id,
      x: coupleIndex === null ? own.x : couples[coupleIndex].centre,
      y: own.y,
      children: node.children.map((child) => ({ id: child.id, ...positions.get(child.id)! })),
    });
  }
  const joined = (a: string, b: string) =>
    parentLinks.some((link) => link.children.some((child) => child.id === a) && link.children.some((child) => child.id === b));
  const siblings = structure.siblings
    .filter(([a, b]) => !joined(a, b))
    .map(([a, b]) => {
      const [left, right] = positions.get(a)!.x <= positions.get(b)!.x ? [a, b] : [b, a];
      return { a: left, b: right, from: positions.get(left)!, to: positions.get(right)! };
    });
  return { positions, couples, parentLinks, siblings };
}

/** Pushes characters of one row apart until neighbours are at least two radii plus 20 apart. */
function spreadRows(positions: Map<string, { x: number; y: number }>): void {
  const rows = new Map<number, { x: number; y: number }[]>();
  for (const point of positions.values()) {
    const key = Math.round(point.y);
    rows.set(key, [...(rows.get(key) ?? []), point]);
  }
  for (const row of rows.values()) {
    row.sort((a, b) => a.x - b.x);
    for (let i = 1; i < row.length; i += 1) {
      const short = MIN_NEIGHBOUR - (row[i].x - row[i - 1].x);
      if (short > 0) for (let j = i; j < row.length; j += 1) row[j].x += short;
    }
  }
}

/** A name cut to 14 characters: the first 13 and "…". */
export function shortName(name: string, limit = 14): string {
  return name.length > limit ? `${name.slice(0, limit - 1)}…` : name;
}
