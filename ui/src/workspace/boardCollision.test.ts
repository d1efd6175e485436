import type { ClientRect, CollisionDetection } from '@dnd-kit/core';
import { describe, expect, it } from 'vitest';
import { boardCollision } from './boardCollision';

const rect = (left: number, top: number, width: number, height: number): ClientRect => ({ left, top, width, height, right: left + width, bottom: top + height });

// A board showing x 0–500; the second column (a card and a drop zone) lies beyond it, behind a panel.
const BOARD = rect(0, 0, 500, 800);
const RECTS: [string, ClientRect][] = [
  ['chapter:a', rect(16, 40, 260, 700)],
  ['scene:one', rect(16, 80, 260, 100)],
  ['zone:a', rect(16, 200, 260, 44)],
  ['chapter:b', rect(400, 40, 260, 700)],
  ['scene:two', rect(400, 80, 260, 100)],
  ['zone:b', rect(400, 200, 260, 44)],
];

function over(active: string, pointer: { x: number; y: number } | null, board: ClientRect | null = BOARD) {
  const detect: CollisionDetection = boardCollision(() => board);
  const collisions = detect({
    active: { id: active } as never,
    collisionRect: pointer ? rect(pointer.x - 5, pointer.y - 5, 10, 10) : rect(20, 210, 10, 10),
    droppableRects: new Map(RECTS),
    droppableContainers: RECTS.map(([id]) => ({ id }) as never),
    pointerCoordinates: pointer,
  });
  return collisions[0]?.id ?? null;
}

describe('boardCollision', () => {
  it.each([
    ['a card over a drop zone', 'scene:one', { x: 100, y: 220 }, 'zone:a'],
    ['a card over a card', 'scene:one', { x: 100, y: 120 }, 'scene:one'],
    ['a card between cards takes the column', 'scene:one', { x: 100, y: 190 }, 'chapter:a'],
    ['a card over a column still in view', 'scene:one', { x: 450, y: 220 }, 'zone:b'],
    ['a card over the part of a column behind the panel', 'scene:one', { x: 550, y: 220 }, null],
    ['a card over the panel above nothing', 'scene:one', { x: 700, y: 220 }, null],
    ['a column over a column', 'chapter:a', { x: 450, y: 500 }, 'chapter:b'],
    ['a column over the part of a column behind the panel', 'chapter:a', { x: 600, y: 500 }, null],
  ])('%s', (_name, active, pointer, expected) => {
    expect(over(active, pointer)).toBe(expected);
  });

  it('takes the closest target for the keyboard, which has no pointer', () => {
    expect(over('scene:one', null)).toBe('zone:a');
  });
});
