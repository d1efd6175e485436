// The board draws only the columns and cards in view: what to draw, and the empty space that stands in for the rest.
import { defaultRangeExtractor, type Range } from '@tanstack/react-virtual';

/** One drawn item of a window, its `start` and `end` measured from the scroll area's origin, in pixels. */
export interface Placed {
  index: number;
  start: number;
  end: number;
}

export type WindowEntry = { kind: 'item'; index: number } | { kind: 'space'; key: string; size: number };

/**
 * The drawn items in order with the space that takes the place of each run of undrawn ones, for a flex line
 * whose children are `gap` apart and whose first item starts at `origin`. `lastEnd` is where the last item ends.
 * Every item keeps the place it would have if all were drawn, and whatever follows the items stays put.
 */
export function windowEntries(drawn: Placed[], count: number, origin: number, lastEnd: number, gap: number): WindowEntry[] {
  const entries: WindowEntry[] = [];
  let previous: Placed | null = null;
  for (const item of drawn) {
    if (previous === null && item.index > 0) entries.push({ kind: 'space', key: 'before', size: Math.max(0, item.start - origin - gap) });
    if (previous !== null && item.index > previous.index + 1) {
      entries.push({ kind: 'space', key: `after-${previous.index}`, size: Math.max(0, item.start - previous.end - 2 * gap) });
    }
    entries.push({ kind: 'item', index: item.index });
    previous = item;
  }
  if (previous !== null && previous.index < count - 1) entries.push({ kind: 'space', key: 'after', size: Math.max(0, lastEnd - previous.end - gap) });
  return entries;
}

/** Without a way to measure the view (no ResizeObserver), every item is drawn, in order. */
export function drawnItems(virtual: Placed[], count: number): Placed[] {
  if (typeof ResizeObserver !== 'undefined') return virtual;
  return Array.from({ length: count }, (_, index) => ({ index, start: 0, end: 0 }));
}

/** The visible range with overscan, plus `pinned` (the dragged item) so that it is never taken away mid-drag. */
export function keepingIndex(pinned: number): (range: Range) => number[] {
  return (range) => {
    const indexes = defaultRangeExtractor(range);
    if (pinned < 0 || pinned >= range.count || indexes.includes(pinned)) return indexes;
    return [...indexes, pinned].sort((a, b) => a - b);
  };
}
