// The organisation chart's layout: clusters of linked characters, ranks from superiors down, rows of clusters.

export const ORG_TYPES = ['employer', 'mentor', 'accomplice'];
export const BADGE_WIDTH = 160;
export const BADGE_HEIGHT = 44;
const BADGE_GAP = 40;
const RANK_GAP = 80;
const CLUSTER_GAP = 60;
const SWEEPS = 6;
const RANK_STEP = BADGE_HEIGHT + RANK_GAP;

export interface OrgLink {
  a: string;
  b: string;
  type: string;
}

interface OrgBadge {
  id: string;
  rank: number;
  /** Centre of the badge. */
  x: number;
  y: number;
}

export interface OrgLayout {
  badges: Map<string, OrgBadge>;
  clusters: { members: string[]; x: number; y: number; width: number; height: number }[];
}

interface Cluster {
  members: string[];
  ranks: string[][];
  width: number;
  height: number;
}

/** Ranks inside one cluster; a rank never passes the cluster's size, so cycles of superiors end. */
export function clusterRanks(members: string[], links: OrgLink[]): Map<string, number> {
  const inside = new Set(members);
  const directed = links.filter((l) => l.type !== 'accomplice' && inside.has(l.a) && inside.has(l.b));
  const subordinates = new Map<string, string[]>();
  for (const link of directed) subordinates.set(link.a, [...(subordinates.get(link.a) ?? []), link.b]);
  const hasSuperior = new Set(directed.map((l) => l.b));
  const rank = new Map<string, number>();
  const queue: string[] = [];
  for (const id of members) {
    if (!hasSuperior.has(id)) {
      rank.set(id, 0);
      queue.push(id);
    }
  }
  const highest = members.length - 1;
  const spread = () => {
    while (queue.length > 0) {
      const superior = queue.shift()!;
      const next = rank.get(superior)! + 1;
      if (next > highest) continue;
      for (const subordinate of subordinates.get(superior) ?? []) {
        if (next > (rank.get(subordinate) ?? -1)) {
          rank.set(subordinate, next);
          queue.push(subordinate);
        }
      }
    }
  };
  spread();
  // A cycle of superiors that no top reaches starts from its first member at rank 0.
  for (const id of members) {
    if (rank.has(id)) continue;
    rank.set(id, 0);
    queue.push(id);
    spread();
  }
  const accomplices = links.filter((l) => l.type === 'accomplice' && inside.has(l.a) && inside.has(l.b));
  for (const id of members) {
    if (rank.get(id) !== 0 || (subordinates.get(id) ?? []).length > 0) continue;
    let best = 0;
    for (const link of accomplices) {
      const other = link.a === id ? link.b : link.b === id ? link.a : null;
      if (other !== null) best = Math.max(best, rank.get(other)!);
    }
    if (best > 0) rank.set(id, best);
  }
  return rank;
}

/** The first-ranked order within ranks, then six sweeps of ordering by the average position of linked characters. */
function orderRanks(members: string[], links: OrgLink[], rank: Map<string, number>): string[][] {
  const ranks: string[][] = [];
  for (const id of members) {
    const r = rank.get(id)!;
    while (ranks.length <= r) ranks.push([]);
    ranks[r].push(id);
  }
  const inside = new Set(members);
  const linked = new Map<string, string[]>();
  for (const link of links) {
    if (!inside.has(link.a) || !inside.has(link.b)) continue;
    linked.set(link.a, [...(linked.get(link.a) ?? []), link.b]);
    linked.set(link.b, [...(linked.get(link.b) ?? []), link.a]);
  }
  const position = new Map<string, number>();
  ranks.forEach((row) => row.forEach((id, index) => position.set(id, index)));
  for (let sweep = 0; sweep < SWEEPS; sweep += 1) {
    const order = ranks.map((_, index) => (sweep % 2 === 0 ? index : ranks.length - 1 - index));
    for (const r of order) {
      const score = new Map<string, number>();
      for (const id of ranks[r]) {
        const known = (linked.get(id) ?? []).filter((other) => position.has(other)).map((other) => position.get(other)!);
        score.set(id, known.length > 0 ? known.reduce((sum, value) => sum + value, 0) / known.length : position.get(id)!);
      }
      ranks[r] = [...ranks[r]].sort((a, b) => score.get(a)! - score.get(b)!);
      ranks[r].forEach((id, index) => position.set(id, index));
    }
  }
  return ranks;
}

const rankWidth = (count: number) => count * BADGE_WIDTH + Math.max(0, count - 1) * BADGE_GAP;

/** Connected groups of the linked characters, breadth-first in member order. */
function orgClusters(links: OrgLink[]): string[][] {
  const members: string[] = [];
  const neighbours = new Map<string, string[]>();
  for (const link of links) {
    if (!ORG_TYPES.includes(link.type)) continue;
    for (const id of [link.a, link.b]) if (!members.includes(id)) members.push(id);
    neighbours.set(link.a, [...(neighbours.get(link.a) ?? []), link.b]);
    neighbours.set(link.b, [...(neighbours.get(link.b) ?? []), link.a]);
  }
  const seen = new Set<string>();
  const clusters: string[][] = [];
  for (const start of members) {
    if (seen.has(start)) continue;
    const cluster: string[] = [];
    const queue = [start];
    seen.add(start);
    while (queue.length > 0) {
      const id = queue.shift()!;
      cluster.push(id);
      for (const next of neighbours.get(id) ?? []) {
        if (!seen.has(next)) {
          seen.add(next);
          queue.push(next);
        }
      }
    }
    clusters.push(cluster);
  }
  return clusters;
}

/** Every badge's centre and rank, and where each cluster sits. */
export function orgLayout(allLinks: OrgLink[]): OrgLayout {
  const links = allLinks.filter((l) => ORG_TYPES.includes(l.type));
  const clusters: Cluster[] = orgClusters(links).map((members) => {
    const ranks = orderRanks(members, links, clusterRanks(members, links));
    return {
      members,
      ranks,
      width: Math.max(...ranks.map((row) => rankWidth(row.length))),
      height: ranks.length * RANK_STEP,
    };
  });
  const sorted = clusters.map((cluster, index) => ({ cluster, index })).sort(
    (a, b) => b.cluster.width * b.cluster.height - a.cluster.width * a.cluster.height || a.index - b.index,
  );
  const area = clusters.reduce((sum, c) => sum + (c.width + CLUSTER_GAP) * (c.height + CLUSTER_GAP), 0);
  const rowLimit = Math.max(1.3 * Math.sqrt(area), Math.max(0, ...clusters.map((c) => c.width)) + CLUSTER_GAP);
  const badges = new Map<string, OrgBadge>();
  const placed: OrgLayout['clusters'] = [];
  let x = 0;
  let y = 0;
  let rowHeight = 0;
  for (const { cluster } of sorted) {
    if (x > 0 && x + cluster.width > rowLimit) {
      y += rowHeight + CLUSTER_GAP;
      x = 0;
      rowHeight = 0;
    }
    cluster.ranks.forEach((row, r) => {
      const left = x + (cluster.width - rankWidth(row.length)) / 2;
      row.forEach((id, index) => {
        badges.set(id, { id, rank: r, x: left + BADGE_WIDTH / 2 + index * (BADGE_WIDTH + BADGE_GAP), y: y + r * RANK_STEP + BADGE_HEIGHT / 2 });
      });
    });
    placed.push({ members: cluster.members, x, y, width: cluster.width, height: cluster.height });
    x += cluster.width + CLUSTER_GAP;
    rowHeight = Math.max(rowHeight, cluster.height);
  }
  return { badges, clusters: placed };
}
