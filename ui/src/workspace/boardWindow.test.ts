import { describe, expect, it } from 'vitest';
import { keepingIndex, windowEntries, type Placed } from './boardWindow';

// Items of 100 pixels, 10 apart, the first at 16: item i spans 16 + 110 i to 116 + 110 i.
const placed = (...indexes: number[]): Placed[] => indexes.map((index) => ({ index, start: 16 + 110 * index, end: 116 + 110 * index }));
const lastEnd = (count: number) => 16 + 110 * (count - 1) + 100;

/** Where every drawn item lands when the entries are laid out in a flex line with the same gap from 16. */
function layOut(entries: ReturnType<typeof windowEntries>): { starts: Record<number, number>; end: number } {
  let at = 16;
  const starts: Record<number, number> = {};
  entries.forEach((entry, position) => {
    if (position > 0) at += 10;
    if (entry.kind === 'item') starts[entry.index] = at;
    at += entry.kind === 'item' ? 100 : entry.size;
  });
  return { starts, end: at };
}

describe('windowEntries', () => {
  it.each([
    ['everything drawn', [0, 1, 2, 3], 4],
    ['the start drawn', [0, 1], 6],
    ['the end drawn', [4, 5], 6],
    ['the middle drawn', [2, 3], 6],
    ['a held item far from the rest', [1, 6, 7], 10],
    ['one item alone', [5], 10],
  ])('keeps every drawn item and the end in place: %s', (_name, indexes, count) => {
    const { starts, end } = layOut(windowEntries(placed(...indexes), count, 16, lastEnd(count), 10));
    for (const index of indexes) expect(starts[index]).toBe(16 + 110 * index);
    expect(end).toBe(lastEnd(count));
  });

  it('adds no space when all is drawn or nothing is there', () => {
    expect(windowEntries(placed(0, 1), 2, 16, lastEnd(2), 10).every((entry) => entry.kind === 'item')).toBe(true);
    expect(windowEntries([], 0, 16, 0, 10)).toEqual([]);
  });
});

describe('keepingIndex', () => {
  const range = { startIndex: 10, endIndex: 12, overscan: 1, count: 50 };
  it.each([
    ['a held item out of view is added in order', 3, [3, 9, 10, 11, 12, 13]],
    ['a held item in view is not doubled', 11, [9, 10, 11, 12, 13]],
    ['nothing held', -1, [9, 10, 11, 12, 13]],
    ['an index past the end is ignored', 50, [9, 10, 11, 12, 13]],
  ])('%s', (_name, pinned, expected) => {
    expect(keepingIndex(pinned)(range)).toEqual(expected);
  });
});
